// The one order of the tree's texts: case-insensitive, by the collation of the UI language.
// Every sorted insert and the re-sort on loading use it. GUI thread only.
#pragma once

#include <QCollatorSortKey>
#include <QString>

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

// <0, 0 or >0 as a sorts before, with or after b.
int CompareTreeText(std::string_view a, std::string_view b);
int CompareTreeText(const QString& a, const QString& b);
// A text as the comparisons take it.
QString TreeString(std::string_view text);
inline const QString& TreeString(const QString& text) { return text; }
// The key of the text in that order, for sorting many texts at once.
QCollatorSortKey TreeSortKey(std::string_view text);
QCollatorSortKey TreeSortKey(const QString& text);

// Orders the elements by their texts (textOf(element)), keeping the order of equal ones: as
// inserting each after the last one that sorts with or before it would. A list already in
// order, as most are, costs one pass of comparisons.
template <class Element, class TextOf>
void SortByTreeText(std::vector<Element>& elements, TextOf&& textOf) {
  if (elements.size() < 2) return;
  bool ordered = true;
  QString previous = TreeString(textOf(elements[0]));
  for (size_t i = 1; i < elements.size() && ordered; ++i) {
    QString text = TreeString(textOf(elements[i]));
    ordered = CompareTreeText(previous, text) <= 0;
    previous = std::move(text);
  }
  if (ordered) return;
  // Sort keys once per element: far cheaper than collating inside every comparison.
  std::vector<std::pair<QCollatorSortKey, Element>> keyed;
  keyed.reserve(elements.size());
  for (Element& element : elements) {
    QCollatorSortKey key = TreeSortKey(textOf(element));
    keyed.emplace_back(std::move(key), std::move(element));
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
  for (size_t i = 0; i < elements.size(); ++i) elements[i] = std::move(keyed[i].second);
}
