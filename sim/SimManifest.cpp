// Writing the fault manifest.
#include "SimManifest.h"

#include <cerrno>
#include <cstring>

TSimManifest* TSimManifest::Open(const std::string& path, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "ab");
  if (!file) {
    error = "ADCSIM_MANIFEST: cannot open \"" + path + "\" for appending: " + std::strerror(errno);
    return nullptr;
  }
  return new TSimManifest(file);
}

TSimManifest::~TSimManifest() { std::fclose(FFile); }

void TSimManifest::Fault(std::uint64_t block, const char* kind, std::uint64_t position,
                         std::uint64_t length) {
  Line(std::to_string(block) + " " + kind + " " + std::to_string(position) + " " +
       std::to_string(length));
}

void TSimManifest::Note(const std::string& text) { Line("# " + text); }

void TSimManifest::Line(const std::string& line) {
  const std::string text = line + "\n";
  // The whole line, then a flush: the line reaches the file before the words it describes
  // reach the ring.
  std::fwrite(text.data(), 1, text.size(), FFile);
  std::fflush(FFile);
}
