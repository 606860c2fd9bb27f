#ifndef TESTS_SUPPORT_SPECIALFILES_H
#define TESTS_SUPPORT_SPECIALFILES_H

// Files that are not regular files, made where a program expects a stack.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

// A named pipe at `path`; false when it cannot be made.
inline bool MakePipe(const std::string& path)
{
  return ::mkfifo(path.c_str(), 0600) == 0;
}

// A Unix socket file at `path`, left behind by a socket bound there and
// closed; false when it cannot be made.
inline bool MakeSocketFile(const std::string& path)
{
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path))
    return false;
  std::strcpy(address.sun_path, path.c_str());
  const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (socket < 0)
    return false;
  const bool bound = ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  ::close(socket);
  return bound;
}

#endif
