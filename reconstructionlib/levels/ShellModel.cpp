// The shell model: shells of equal step distance from the body compartment,
// each cut into connected pieces that are labelled with the path of pieces
// leading to them from the body; the cell body grown over the shells while
// one piece dominates its shell; the grouping of terminations by piece.
// Cube path only.
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <map>
#include <utility>
#include <vector>

#include "reconstructionlib/compartment/ConnectionKinds.h"
#include "reconstructionlib/levels/MultiCompartmentList.h"

namespace
{
// The label's first number (the piece), or "none" for an empty label.
struct PieceKey
{
  bool labelled;
  int number;
  bool operator<(const PieceKey& o) const
  {
    return labelled != o.labelled ? labelled < o.labelled : number < o.number;
  }
};

PieceKey PieceOf(const Compartment& c)
{
  return c.shell.HasLabel() ? PieceKey{true, c.shell.FirstNumber()} : PieceKey{false, 0};
}

bool LabelStartsWithMinusOne(const Compartment& c)
{
  return c.shell.HasLabel() && c.shell.FirstNumber() == -1;
}
} // namespace

int CompartmentList::shelModelDistance(int kind)
{
  return ConnectionKinds::IsNeighbourKind(kind) ? 1 : 0;
}

int CompartmentList::CalcualteAndSetDistancesFromBodyCompartment_shellModel()
{
  if (bodyCompartment == nullptr)
    return 1;
  nrOfShells = 0;
  // Unit steps over all 26 neighbours: each sweep takes up the compartments
  // improved by the one before, so it holds one shell. The relaxation runs
  // until no distance improves. Every compartment taken up with neighbours
  // raises the shell count to one above its distance.
  std::vector<Compartment*> sweep{bodyCompartment};
  std::vector<Compartment*> improved;
  bodyCompartment->shell.distance2 = 0;
  while (!sweep.empty())
  {
    improved.clear();
    for (Compartment* c : sweep)
    {
      const int d = c->shell.distance2;
      bool hasNeighbour = false;
      for (int kind = ConnectionKinds::FirstNeighbour; kind <= ConnectionKinds::LastNeighbour;
           ++kind)
      {
        Compartment* n = c->GetConnection(static_cast<short>(kind));
        if (n == nullptr)
          continue;
        hasNeighbour = true;
        if (d + 1 < n->shell.distance2)
        {
          n->shell.distance2 = d + 1;
          improved.push_back(n);
        }
      }
      if (hasNeighbour && d + 1 > nrOfShells)
        nrOfShells = d + 1;
    }
    sweep.swap(improved);
  }
  for (Compartment* c : compartments)
    if (c->shell.distance2 == Compartment::Unreached)
      c->flags |= NOTCONNECTED;
  return 0;
}

int CompartmentList::arrangeList()
{
  // Compartments that no shell transform reached stand in no shell.
  auto inAShell = [](const Compartment* c) {
    return (c->flags & NOTCONNECTED) == 0 && c->shell.distance2 != Compartment::Unreached;
  };
  for (const Compartment* c : compartments)
    if (inAShell(c) && c->shell.distance2 > nrOfShells)
      nrOfShells = c->shell.distance2;
  shellLists.assign(static_cast<std::size_t>(nrOfShells) + 1, std::list<Compartment*>());
  for (Compartment* c : compartments)
    if (inAShell(c))
      shellLists[static_cast<std::size_t>(c->shell.distance2)].push_back(c);
  return 0;
}

int CompartmentList::CalcualteAndSetIndex_shellModel()
{
  // The labels grow from the body's shell distance 0.
  if (bodyCompartment == nullptr || bodyCompartment->shell.distance2 != 0 ||
      (bodyCompartment->flags & NOTCONNECTED) != 0)
    return 1;
  for (Compartment* c : compartments)
    c->shell.ClearLabel();
  arrangeList();
  shellLists[0].front()->shell.PushFront(0);

  // Every compartment of a shell first carries -1: not labelled yet.
  ShellPlace unlabelled;
  unlabelled.PushFront(-1);
  int piece = 0;
  for (int s = 1; s <= nrOfShells; ++s)
  {
    std::list<Compartment*>& shell = shellLists[static_cast<std::size_t>(s)];
    for (Compartment* c : shell)
      c->shell.ShareLabelOf(unlabelled);
    for (Compartment* c : shell)
    {
      if (!LabelStartsWithMinusOne(*c))
        continue;
      // The piece grows from the label of a neighbour one shell below; the
      // last such neighbour in kind order decides.
      for (int kind = ConnectionKinds::FirstNeighbour; kind <= ConnectionKinds::LastNeighbour;
           ++kind)
      {
        const Compartment* n = c->GetConnection(static_cast<short>(kind));
        if (n != nullptr && n->shell.distance2 == s - 1)
          c->shell.ShareLabelOf(n->shell);
      }
      c->shell.PushFront(++piece);
      SetNeighbourShellIndex(std::list<Compartment*>{c}, s);
    }
  }
  return 0;
}

std::list<Compartment*> CompartmentList::SetNeighbourShellIndex(std::list<Compartment*> work,
                                                                int s)
{
  // Flood fill through the shell: every compartment of shell s connected to
  // the work list's compartments through shell s takes their label.
  std::vector<Compartment*> pass(work.begin(), work.end());
  std::vector<Compartment*> next;
  work.clear();
  while (!pass.empty())
  {
    next.clear();
    for (Compartment* e : pass)
      for (int kind = ConnectionKinds::FirstNeighbour; kind <= ConnectionKinds::LastNeighbour;
           ++kind)
      {
        Compartment* n = e->GetConnection(static_cast<short>(kind));
        if (n != nullptr && LabelStartsWithMinusOne(*n) && n->shell.distance2 == s)
        {
          n->shell.ShareLabelOf(e->shell);
          next.push_back(n);
        }
      }
    pass.swap(next);
  }
  return work;
}

int CompartmentList::CheckIfButtonsInButtonCompListAreMeaningfullAndDeleteOther_ShellModel(
    double /*unused*/, double /*unused*/)
{
  // A group holds the terminations of one shell distance and one piece,
  // created in the order their first member appears; groups and members
  // are then printed newest first, as each was put in front.
  std::vector<std::vector<Compartment*>> groups;
  std::map<std::pair<int, PieceKey>, std::size_t> groupOf;
  for (Compartment* t : ButtonCompList)
  {
    const auto key = std::make_pair(t->shell.distance2, PieceOf(*t));
    const auto found = groupOf.find(key);
    if (found == groupOf.end())
    {
      groupOf.emplace(key, groups.size());
      groups.push_back({t});
    }
    else
      groups[found->second].push_back(t);
  }
  ButtonCompList.clear();

  std::cout << std::endl << std::endl << "Ausgabe:" << std::endl;
  for (auto group = groups.rbegin(); group != groups.rend(); ++group)
  {
    for (auto t = group->rbegin(); t != group->rend(); ++t)
      std::cout << (*t)->id << std::endl;
    std::cout << std::endl << std::endl;
  }
  return 0;
}

int CompartmentList::DetectCellbody(std::list<Vector<double>>* points, double percent)
{
  // Needs the labelled shells and somewhere to put the points.
  if (points == nullptr || shellLists.empty() || bodyCompartment == nullptr ||
      !bodyCompartment->shell.HasLabel())
    return 1;
  // Only shells that were arranged are visited.
  const int lastShell = std::min<int>(nrOfShells, static_cast<int>(shellLists.size()) - 1);
  int lastBodyShell = 0;
  for (int s = 1; s <= lastShell; ++s)
  {
    const std::list<Compartment*>& shell = shellLists[static_cast<std::size_t>(s)];
    if (shell.empty())
    {
      std::cout << "Liste leer!1" << std::endl;
      continue;
    }
    // Pieces in the order their number first appears in the shell.
    std::vector<std::pair<PieceKey, std::int64_t>> tally;
    std::map<PieceKey, std::size_t> position;
    for (const Compartment* c : shell)
    {
      const PieceKey key = PieceOf(*c);
      const auto found = position.find(key);
      if (found == position.end())
      {
        position.emplace(key, tally.size());
        tally.emplace_back(key, 1);
      }
      else
        ++tally[found->second].second;
    }
    std::cout << "Distanz:   " << s << std::endl;
    std::size_t largest = 0;
    for (std::size_t i = 1; i < tally.size(); ++i)
      if (tally[i].second > tally[largest].second)
        largest = i;
    std::cout << std::endl << std::endl;

    const double share =
        static_cast<double>(tally[largest].second) / static_cast<double>(shell.size()) * 100.0;
    if (!(share > percent))
      break;
    const PieceKey body = tally[largest].first;
    for (Compartment* c : shell)
    {
      const PieceKey key = PieceOf(*c);
      if (key.labelled == body.labelled && key.number == body.number)
        c->flags |= CELLBODYCOMP;
    }
    lastBodyShell = s;
  }
  std::cout << "sind wir noch da?" << std::endl;

  for (int s = 1; s <= lastBodyShell; ++s)
  {
    const std::list<Compartment*>& shell = shellLists[static_cast<std::size_t>(s)];
    if (shell.empty())
    {
      std::cout << "Liste leer! bei Index" << s << std::endl;
      continue;
    }
    for (Compartment* c : shell)
    {
      if ((c->flags & CELLBODYCOMP) == 0)
        continue;
      Vector<double> point(4);
      for (int axis = 1; axis <= 3; ++axis)
        point[axis] = c->start[axis] * cube->spacing[axis];
      point[4] = c->CalculateRadius(1.0, 1);
      points->push_front(point);
    }
  }
  return 0;
}

int MultiCompartmentList::CalcualteAndSetDistancesFromBodyCompartment_ShellModel()
{
  CompartmentList* finest = levels.back();
  if (finest->CalcualteAndSetDistancesFromBodyCompartment_shellModel() != 0)
    return 1;
  return finest->CalcualteAndSetIndex_shellModel();
}

int MultiCompartmentList::SearchLokalMaximaAndCreateButtonCompList_ShellModel()
{
  levels.back()->SearchLokalMaximaAndCreateButtonCompList_ShellModel();
  return 0;
}

int MultiCompartmentList::CheckIfButtonsInButtonCompListAreMeaningfullAndDeleteOther_ShellModel(
    double minDist, double radius)
{
  levels.back()->CheckIfButtonsInButtonCompListAreMeaningfullAndDeleteOther_ShellModel(minDist,
                                                                                        radius);
  return 0;
}

int MultiCompartmentList::DetectCellbody(std::list<Vector<double>>* points, double percent)
{
  return levels.back()->DetectCellbody(points, percent);
}
