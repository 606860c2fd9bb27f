#ifndef TESTS_FOUNDATION_ACCESSLISTS_H
#define TESTS_FOUNDATION_ACCESSLISTS_H

// POSIX access lists of test files, read and set through libacl.
#include <acl/libacl.h>
#include <sys/acl.h>

#include <cerrno>
#include <string>

// The list of `path` of the given type in its short text form
// ("user::rw-,user:nobody:rw-,..."), "" when it cannot be read.
inline std::string ListText(const std::string& path, acl_type_t type = ACL_TYPE_ACCESS)
{
  acl_t list = acl_get_file(path.c_str(), type);
  if (list == nullptr)
    return "";
  char* text = acl_to_any_text(list, nullptr, ',', 0);
  const std::string result = text == nullptr ? "" : text;
  acl_free(text);
  acl_free(list);
  return result;
}

// Sets the list written as `text` ("u::rw-,u:nobody:rw-,g::---,m::rw-,o::---")
// on `path`; 0, or the errno why it cannot be set (ENOTSUP: the file system
// has no lists).
inline int SetList(const std::string& path, const char* text, acl_type_t type = ACL_TYPE_ACCESS)
{
  acl_t list = acl_from_text(text);
  if (list == nullptr)
    return errno;
  const int error = acl_set_file(path.c_str(), type, list) == 0 ? 0 : errno;
  acl_free(list);
  return error;
}

#endif
