// A disk of the test's choosing behind the file layer's free-space query.
#include "TestDisk.h"

#include "FileIO.h"

TTestDisk::TTestDisk(std::uint64_t free, std::uint64_t total) {
  Set(free, total);
  FQueries = 0;
  SetDiskSpaceForTesting(&Query);
}

TTestDisk::~TTestDisk() { SetDiskSpaceForTesting(nullptr); }

void TTestDisk::Set(std::uint64_t free, std::uint64_t total) {
  FTotal = total;
  FFree = free;
}

bool TTestDisk::Query(const std::string&, TDiskSpace& space) {
  ++FQueries;
  space.Free = FFree.load();
  space.Total = FTotal.load();
  return true;
}
