// The window classes' state and event dispatch, common to every backend.
#include "Forms.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {
TApplication gApplication;
}

// The rest of the program reaches the application through this pointer. It points at the one
// instance above, which lasts for the whole program.
TApplication* Application = &gApplication;

TControl::TControl(TForm* Owner, TControlKind Kind, std::string Name, int Left, int Top, int Width,
                   int Height, int TabOrder, std::string Text)
    : Left(Left),
      Top(Top),
      Width(Width),
      Height(Height),
      TabOrder(TabOrder),
      FOwner(Owner),
      FKind(Kind),
      FName(std::move(Name)),
      FText(std::move(Text)) {}

// Returning early when nothing changes means the peer hears only of real changes. The same pattern
// is used by SetWarning, SetData and the timer's setters.
void TControl::SetEnabled(bool value) {
  if (FEnabled == value) return;
  FEnabled = value;
  if (FPeer) FPeer->EnabledChanged();
}

void TControl::AttachPeer(std::unique_ptr<TControlPeer> peer) { FPeer = std::move(peer); }

void TControl::SetTextValue(const std::string& text) {
  // Compared with what is shown, not with what was last set: text may have come in since.
  const bool shown = TextValue() == text;
  FText = text;
  // For example, the program set "a", the operator then typed "b", and the program sets "a" again.
  // The comparison is against "b", so the peer is told and shows "a". A comparison with FText
  // would have skipped it.
  if (!shown && FPeer) FPeer->TextChanged();
}

TButton::TButton(TForm* Owner, std::string Name, int Left, int Top, int Width, int Height,
                 int TabOrder, std::string Caption)
    : TControl(Owner, TControlKind::Button, std::move(Name), Left, Top, Width, Height, TabOrder,
               std::move(Caption)) {}

// A disabled button or one with no handler returns here, outside the guard. Otherwise the handler
// runs through HandleEvent, so any exception it throws ends up in a message box, not in the
// backend's loop.
void TButton::Click() {
  if (!Enabled() || !OnClick) return;
  Application->HandleEvent([this] { OnClick(this); });
}

TEdit::TEdit(TForm* Owner, std::string Name, int Left, int Top, int Width, int Height, int TabOrder,
             std::string Text)
    : TControl(Owner, TControlKind::Edit, std::move(Name), Left, Top, Width, Height, TabOrder,
               std::move(Text)) {}

TLabel::TLabel(TForm* Owner, std::string Name, int Left, int Top, int Width, int Height,
               std::string Caption)
    : TControl(Owner, TControlKind::Label, std::move(Name), Left, Top, Width, Height, -1,
               std::move(Caption)) {}

void TLabel::SetWarning(bool value) {
  if (FWarning == value) return;
  FWarning = value;
  if (Peer()) Peer()->StyleChanged();
}

TEnvelopePlot::TEnvelopePlot(TForm* Owner, std::string Name, int Left, int Top, int Width,
                             int Height, std::string Caption)
    : TControl(Owner, TControlKind::Plot, std::move(Name), Left, Top, Width, Height, -1,
               std::move(Caption)) {}

// The whole data is compared with ==, so the plot is redrawn only when some part of it differs.
void TEnvelopePlot::SetData(TPlotData value) {
  if (FData == value) return;
  FData = std::move(value);
  if (Peer()) Peer()->DataChanged();
}

TTimer::TTimer(TForm*, std::string Name) : FName(std::move(Name)) {}

void TTimer::SetEnabled(bool value) {
  if (FEnabled == value) return;
  FEnabled = value;
  if (FPeer) FPeer->StateChanged();
}

void TTimer::SetInterval(std::uint32_t value) {
  if (FInterval == value) return;
  FInterval = value;
  if (FPeer) FPeer->StateChanged();
}

void TTimer::Tick() {
  if (!FEnabled || !OnTimer) return;
  Application->HandleEvent([this] { OnTimer(this); });
}

void TTimer::AttachPeer(std::unique_ptr<TTimerPeer> peer) { FPeer = std::move(peer); }

TForm::TForm() = default;

TForm::~TForm() {
  // Peers go before the controls they show.
  FPeer.reset();
  // Passing nullptr destroys each peer while its timer or control still exists. The controls and
  // timers themselves go afterwards, with the vectors.
  for (auto& t : FTimers) t->AttachPeer(nullptr);
  for (auto& c : FControls) c->AttachPeer(nullptr);
}

TButton* TForm::AddButton(std::string Name, int Left, int Top, int Width, int Height, int TabOrder,
                          std::string Caption) {
  // Each Add method hands the new object straight to a unique_ptr in the form's vector. The
  // returned pointer stays valid as long as the form lives, because a growing vector moves the
  // unique_ptrs, not the controls.
  auto* c =
      new TButton(this, std::move(Name), Left, Top, Width, Height, TabOrder, std::move(Caption));
  FControls.emplace_back(c);
  return c;
}

TEdit* TForm::AddEdit(std::string Name, int Left, int Top, int Width, int Height, int TabOrder,
                      std::string Text) {
  auto* c = new TEdit(this, std::move(Name), Left, Top, Width, Height, TabOrder, std::move(Text));
  FControls.emplace_back(c);
  return c;
}

TLabel* TForm::AddLabel(std::string Name, int Left, int Top, int Width, int Height,
                        std::string Caption) {
  auto* c = new TLabel(this, std::move(Name), Left, Top, Width, Height, std::move(Caption));
  FControls.emplace_back(c);
  return c;
}

TEnvelopePlot* TForm::AddPlot(std::string Name, int Left, int Top, int Width, int Height,
                              std::string Caption) {
  auto* c = new TEnvelopePlot(this, std::move(Name), Left, Top, Width, Height, std::move(Caption));
  FControls.emplace_back(c);
  return c;
}

TTimer* TForm::AddTimer(std::string Name) {
  auto* t = new TTimer(this, std::move(Name));
  FTimers.emplace_back(t);
  return t;
}

// The search is linear, in creation order, so with duplicate names the first control made wins.
// The result is null when no control has the name.
TControl* TForm::FindControl(const std::string& name) const {
  for (const auto& c : FControls)
    if (c->Name() == name) return c.get();
  return nullptr;
}

void TForm::DoDestroy() {
  if (FDestroyed) return;
  // The flag is set before the handler runs, so a second call does nothing, even one made from
  // inside OnDestroy.
  FDestroyed = true;
  if (OnDestroy) Application->HandleEvent([this] { OnDestroy(this); });
}

TApplication::TApplication() = default;

TApplication::~TApplication() = default;

void TApplication::SetBackend(std::unique_ptr<TApplicationBackend> backend) {
  if (FInitialized) return;
  FBackend = std::move(backend);
}

void TApplication::Initialize(int& argc, char** argv) {
  if (FInitialized) return;
  // The link's backend is made only when SetBackend gave none. FInitialized is set last, so a
  // backend whose Initialize throws leaves the application uninitialised.
  if (!FBackend) FBackend = CreateApplicationBackend();
  FBackend->Initialize(argc, argv);
  FInitialized = true;
}

void TApplication::Initialize() {
  // These are static so that the argc and argv handed to the backend stay valid after this call
  // returns.
  static int argc = 1;
  static char name[] = "e2010watch";
  static char* argv[] = {name, nullptr};
  Initialize(argc, argv);
}

void TApplication::AdoptForm(std::unique_ptr<TForm> form) {
  if (!FInitialized) Initialize();
  // The form gets its peers before it is stored. Any call that needs a form initialises the
  // application first if it has not been.
  FBackend->CreatePeers(*form);
  FForms.push_back(std::move(form));
}

void TApplication::Run() {
  if (FTerminated || FForms.empty()) return;
  // The first form adopted is the main form.
  FBackend->Run(*FForms.front());
}

void TApplication::Terminate() {
  FTerminated = true;
  if (FBackend) FBackend->Terminate();
}

void TApplication::DestroyForms() {
  while (!FForms.empty()) {
    FForms.back()->DoDestroy();
    FForms.pop_back();
  }
  // Clearing the flag lets a later Run start again after a Terminate.
  FTerminated = false;
}

void TApplication::Finalize() {
  // The forms go first, so their OnDestroy handlers and peers still have a backend while they are
  // destroyed.
  DestroyForms();
  FBackend.reset();
  FInitialized = false;
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
  // A hook takes precedence over everything else: the backend is neither initialised nor asked.
  if (FMessageBoxHook) return FMessageBoxHook(text, caption, flags);
  if (!FInitialized) Initialize();
  return FBackend->MessageBox(text, caption, flags);
}

void TApplication::ShowException(std::exception_ptr error) {
  std::string text;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    text = e.what();
  } catch (...) {
    text = "Unknown error";
  }
  // A full stop is added unless the text already ends with one, so "disk full" becomes "disk
  // full.". An empty message stays empty.
  if (!text.empty() && text.back() != '.') text += '.';
  MessageBox(text, Title, MB_OK | MB_ICONSTOP);
}

void TApplication::HandleEvent(const std::function<void()>& handler) {
  try {
    handler();
  } catch (...) {
    try {
      ShowException(std::current_exception());
    } catch (...) {
      // The report itself failed; the event loop must still go on.
    }
  }
}

TRect TLayoutScale::Scaled(const TControl& c) const {
  // Each edge is rounded, not the width, so controls that share an edge still meet. The cost is
  // that a width can come out a pixel short: with Left 1, Width 1 and X 1.5, the edges are 2 and
  // 3, giving a width of 1.
  const int left = static_cast<int>(std::lround(c.Left * X));
  const int top = static_cast<int>(std::lround(c.Top * Y));
  const int right = static_cast<int>(std::lround((c.Left + c.Width) * X));
  const int bottom = static_cast<int>(std::lround((c.Top + c.Height) * Y));
  return {left, top, right - left, bottom - top};
}

void TLayoutScale::Fit(const std::vector<const TControl*>& controls,
                       const std::function<TSize(const TControl&)>& need) {
  for (const TControl* c : controls) {
    const TSize n = need(*c);
    // Controls with no width or height are skipped. Each factor rises to the largest need/size
    // ratio, and is never lowered.
    if (c->Width > 0) X = std::max(X, double(n.Width) / c->Width);
    if (c->Height > 0) Y = std::max(Y, double(n.Height) / c->Height);
  }
  // Rounding the edges may still take a pixel off a control; widen by half a pixel at its far
  // edge until none is short.
  for (int round = 0; round < 1000; ++round) {
    bool isShort = false;
    for (const TControl* c : controls) {
      const TSize n = need(*c);
      const TRect r = Scaled(*c);
      if (r.Width < n.Width) {
        // This raises the far edge's unscaled position, (Left + Width) * X, by exactly half a
        // pixel. The loop stops after 1000 rounds even if some control is still short.
        X += 0.5 / (c->Left + c->Width);
        isShort = true;
      }
      if (r.Height < n.Height) {
        Y += 0.5 / (c->Top + c->Height);
        isShort = true;
      }
    }
    if (!isShort) break;
  }
}
