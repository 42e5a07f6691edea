// The thread log's file read from the start to its end in large pieces, each handed on as it is
// read: the log is never held whole. A file that cannot be opened, or that fails part way, is an
// outcome to note, not an error of the report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct TLogRead {
  bool Opened = false;
  std::string OpenError;    // when it could not be opened: why, printable
  bool Complete = false;    // read up to its end
  std::uint64_t Bytes = 0;  // handed on
  std::string ReadError;    // when a read failed part way: why, printable
};

TLogRead ReadLogFile(const std::string& path,
                     const std::function<void(const char* data, std::size_t size)>& piece);
