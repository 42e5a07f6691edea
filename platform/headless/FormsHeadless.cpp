// A backend that shows nothing: tests drive the controls through their own methods (Click, Tick,
// SetText) and replace the message box with a hook.
#include "Forms.h"

namespace {

class THeadlessBackend : public TApplicationBackend {
 public:
  void Initialize(int&, char**) override {}
  void CreatePeers(TForm&) override {}
  void Run(TForm&) override {}
  void Terminate() override {}
  int MessageBox(const std::string&, const std::string&, unsigned) override { return IDOK; }
};

}  // namespace

std::unique_ptr<TApplicationBackend> CreateApplicationBackend() {
  return std::make_unique<THeadlessBackend>();
}
