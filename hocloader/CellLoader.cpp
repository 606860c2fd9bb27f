#include "hocloader/CellLoader.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "foundation/containers/SystemVector.h"
#include "hocloader/HocTokenizer.h"

// Lookups by name during one load. It answers exactly as the list searches
// do (the first structure or link of that name in list order) without walking
// the lists for every statement, so a file of n sections loads in linear time.
class CellLoader::NameIndex
{
public:
  NameIndex(const std::list<Structure*>& structures, const std::list<Link*>& links)
  {
    for (Structure* s : structures)
      Add(s);
    for (Link* l : links)
      Add(l);
  }

  // The first object of a name stays the one found.
  void Add(Structure* s)
  {
    if (s != nullptr)
      structureByName.emplace(s->name, s);
  }
  void Add(Link* l)
  {
    if (l != nullptr)
      linkByName.emplace(l->name, l);
  }

  Structure* FindStructure(const char* name) const
  {
    auto it = structureByName.find(name);
    return it == structureByName.end() ? nullptr : it->second;
  }
  Link* FindLink(const char* name) const
  {
    auto it = linkByName.find(name);
    return it == linkByName.end() ? nullptr : it->second;
  }

private:
  std::unordered_map<std::string, Structure*> structureByName;
  std::unordered_map<std::string, Link*> linkByName;
};

namespace {

// A float of a double, without the undefined conversion of values beyond the
// float range: those become infinite, as the hardware would make them.
float ToFloat(double v)
{
  if (v > FLT_MAX)
    return INFINITY;
  if (v < -FLT_MAX)
    return -INFINITY;
  return static_cast<float>(v);
}

// Whether truncating v towards zero gives an int.
bool TruncatesToInt(double v)
{
  return v > -2147483649.0 && v < 2147483648.0;
}

}  // namespace

CellLoader::CellLoader()
  : d1(0.0f), d2(0.0f), d3(0.0f), verbose(false), activeLink(nullptr),
    activeStructure(nullptr), cellbody(nullptr)
{
}

int CellLoader::LoadHocFile(const char* path)
{
  std::printf("Hoc File Parser started read file:%s\n", path);
  if (openHocFile(path) != 0) {
    std::puts("Error reading file.");
    return 1;
  }
  NameIndex index(structures, links);
  // Every return after an error closes the tokenizer's file as well.
  for (;;) {
    int tag = readTag();
    switch (tag) {
      case -1:
        std::puts("ERRORREADINGFILE");
        closeFile();
        return -1;
      case 0:
        std::puts("Close file");
        closeFile();
        return 0;
      case 4:
        if (std::strcmp(name1, "nseg") == 0 && activeStructure != nullptr) {
          if (!TruncatesToInt(value1)) {
            std::printf("Can not set nrofseg of %s to %f\n", activeStructure->name, value1);
            closeFile();
            return -1;
          }
          activeStructure->nseg = static_cast<int>(value1);
          if (verbose)
            std::printf("Set nrofseg of %s to %d\n", activeStructure->name, activeStructure->nseg);
        } else if (std::strcmp(name1, "d1") == 0) {
          d1 = ToFloat(value1);
        } else if (std::strcmp(name1, "d2") == 0) {
          d2 = ToFloat(value1);
        } else if (std::strcmp(name1, "d3") == 0) {
          d3 = ToFloat(value1);
        } else {
          std::printf("return defention:%s= %f\n", name1, value1);
        }
        break;
      case 6:
        if (AddPoint3D(pt3dVector[0], pt3dVector[1], pt3dVector[2], pt3dVector[3]) != 0) {
          closeFile();
          return -1;
        }
        if (verbose)
          std::printf("Add (%f,%f,%f,%f) to %s\n", pt3dVector[0], pt3dVector[1], pt3dVector[2],
                      pt3dVector[3], activeStructure->name);
        break;
      case 7:
        activeStructure = index.FindStructure(name1);
        if (activeStructure == nullptr) {
          std::printf("can not access(%s) , ERROR\n", name1);
          closeFile();
          return -1;
        }
        break;
      case 8: {
        bool isCellbody = std::strcmp(name1, "Cellbody") == 0;
        if (verbose)
          std::printf(isCellbody ? "create(%s) as CELLBODY\n" : "create(%s) as DENDRITE\n", name1);
        CreateStructure(name1, isCellbody ? 1 : 2);
        index.Add(structures.back());
        break;
      }
      case 9:
        if (verbose)
          std::puts(" return pt3dclear() ");
        break;
      case 11:
        break;
      case 12: {
        Structure* s1 = index.FindStructure(name1);
        Structure* s2 = index.FindStructure(name2);
        if (s1 == nullptr || s2 == nullptr) {
          std::printf("Can not access %s\n", s1 == nullptr ? name1 : name2);
          closeFile();
          return -1;
        }
        if (verbose)
          std::printf(" return connect: %s(%f) with %s(%f)\n", name1, value1, name2, value2);
        ConnectFound(s1, value1, s2, value2, &index);
        break;
      }
      default:
        if (verbose)
          std::printf("No tag detected:%d\n", tag);
        break;
    }
  }
}

Link* CellLoader::SearchLinkByName(const char* name)
{
  for (Link* l : links)
    if (l->IsThisMyName(name))
      return l;
  return nullptr;
}

int CellLoader::SetActiveLink(const char* name)
{
  activeLink = SearchLinkByName(name);
  return activeLink != nullptr ? 0 : 1;
}

Structure* CellLoader::SearchStructureByName(const char* name)
{
  for (Structure* s : structures)
    if (s->IsThisMyName(name))
      return s;
  return nullptr;
}

int CellLoader::SetActivStructure(const char* name)
{
  activeStructure = SearchStructureByName(name);
  return activeStructure != nullptr ? 0 : 1;
}

int CellLoader::ClearStructure(const char* name)
{
  SearchStructureByName(name);
  return 0;
}

Link* CellLoader::CreateLink(const char* name, Structure* proximal)
{
  Link* link = new Link();
  link->SetName(name);
  link->SetProximalStructure(proximal);
  links.push_back(link);
  return link;
}

int CellLoader::CreateStructure(const char* name, int type)
{
  Structure* s;
  switch (type) {
    case 1:
      s = new Cellbody();
      break;
    case 2:
      s = new Dendrite();
      break;
    case 3:
      s = new Button();
      break;
    default:
      return 1;  // no such kind; nothing is created
  }
  s->SetName(name);
  structures.push_back(s);
  // A cell body whose name an earlier structure holds is never found by
  // name, so it must not become the cell body the loader reports.
  if (type == 1 && SearchStructureByName(s->name) == s)
    cellbody = s;
  return 0;
}

int CellLoader::ConnectStructures(const char* name1, double value1, const char* name2,
                                  double value2)
{
  Structure* s1 = SearchStructureByName(name1);
  Structure* s2 = SearchStructureByName(name2);
  if (s1 == nullptr || s2 == nullptr) {
    std::printf("Can not access %s\n", s1 == nullptr ? name1 : name2);
    return -1;
  }
  return ConnectFound(s1, value1, s2, value2, nullptr);
}

int CellLoader::ConnectFound(Structure* s1, double value1, Structure* s2, double value2,
                             NameIndex* index)
{
  // The end numbers say which section is the parent: Dendrite(0) joined to
  // Cellbody(1) hangs the dendrite below the cell body.
  Structure* proximal = value1 > value2 ? s1 : s2;
  Structure* distal = value1 > value2 ? s2 : s1;
  // Each parent has at most one link, named like it.
  Link* link = index != nullptr ? index->FindLink(proximal->name) : SearchLinkByName(proximal->name);
  if (link == nullptr) {
    if (verbose)
      std::printf("There is no link for structure %s will create one\n", proximal->name);
    link = CreateLink(proximal->name, proximal);
    if (index != nullptr)
      index->Add(link);
  }
  link->AddDistalStructure(distal);
  proximal->SetDistalLink(link);
  distal->SetProximalLink(link);
  if (verbose)
    std::printf("Connected proximal structure %s with distal structure %s via Link %s\n",
                proximal->name, distal->name, link->name);
  return 0;
}

int CellLoader::AddPoint3D(double x, double y, double z, double d)
{
  if (activeStructure == nullptr)
    return 1;
  Vector<double> point(4);
  point[1] = x;
  point[2] = y;
  point[3] = z;
  point[4] = d;
  activeStructure->addPoint3D(point);
  return 0;
}

bla::Vector<double> CellLoader::GetCellbodyPosition()
{
  Vector<double> position(3);
  position.SetZero();
  if (cellbody != nullptr && !cellbody->points.empty()) {
    const Vector<double>& first = cellbody->points.front();
    for (int i = 1; i <= 3 && i <= first.length; ++i)
      position[i] = first[i];
  }
  return position;
}

double CellLoader::MaximumDistanceFromCellbody()
{
  if (cellbody == nullptr || cellbody->points.empty())
    return 0.0;
  Vector<double> c = GetCellbodyPosition();
  float m = 0.0f;
  for (Structure* s : structures) {
    for (const Vector<double>& p : s->points) {
      // Summed and rooted in single precision; missing coordinates count as 0.
      float sum = 0.0f;
      for (int i = 1; i <= 3; ++i) {
        double d = (i <= p.length ? p[i] : 0.0) - c[i];
        sum = ToFloat(sum + d * d);
      }
      float distance = std::sqrt(sum);
      if (distance > m)
        m = distance;
    }
  }
  return m;
}

int CellLoader::WriteHocFile(const char*)
{
  return 0;
}
