// Counting with a few examples.
#include "Examples.h"

void TExamples::Add(std::string_view example) {
  ++Count;
  if (First.size() < Keep) First.push_back(std::string(example));
}
