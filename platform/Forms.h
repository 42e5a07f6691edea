// The window classes the program is written against: application, form, button, edit, label,
// plot, timer and message box. The state of every control lives here, in plain C++; a backend
// shows it and feeds the operator's input back. The backend is the one chosen at build time (Qt,
// Win32, or a headless one for tests) unless the program hands the application another before
// Initialize (the event loop without a screen, EventLoopBackend.h). No backend type appears in
// this header.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Plot.h"

class TObject {
 public:
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

class TForm;
class TControl;
class TTimer;

// What a backend provides for one control. The control calls it whenever its state changes.
class TControlPeer {
 public:
  virtual ~TControlPeer() = default;
  virtual void EnabledChanged() = 0;
  virtual void TextChanged() = 0;  // caption of a button or label, text of an edit: show it
  // What the control shows now. An edit's text may have reached it by any road (typing, pasting,
  // an accessibility client, an automation tool); the program reads it from here, so the text
  // it uses is always the text on the screen.
  virtual std::string ShownText() const = 0;
  // How a label's text is drawn changed (its warning colour). Nothing for other controls.
  virtual void StyleChanged() {}
  // A plot's data changed: draw it anew. Nothing for other controls.
  virtual void DataChanged() {}
};

class TTimerPeer {
 public:
  virtual ~TTimerPeer() = default;
  virtual void StateChanged() = 0;  // Enabled or Interval changed
};

class TFormPeer {
 public:
  virtual ~TFormPeer() = default;
  virtual void Show() = 0;
  virtual void Close() = 0;
};

enum class TControlKind { Button, Edit, Label, Plot };

class TControl : public TObject {
 public:
  TControl(TForm* Owner, TControlKind Kind, std::string Name, int Left, int Top, int Width,
           int Height, int TabOrder, std::string Text);

  TForm* Owner() const { return FOwner; }
  TControlKind Kind() const { return FKind; }
  const std::string& Name() const { return FName; }
  int Left, Top, Width, Height;
  int TabOrder;  // -1: not a tab stop
  int Tag = 0;   // the program's own mark on the control; the controls leave it alone

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);

  // Backend side: attaches the peer. From then on the text is the one the peer shows.
  void AttachPeer(std::unique_ptr<TControlPeer> peer);
  TControlPeer* Peer() const { return FPeer.get(); }
  // The text to show, as the program last set it; a peer shows this when told TextChanged.
  const std::string& TextToShow() const { return FText; }

 protected:
  void SetTextValue(const std::string& text);
  // The text the control shows: the peer's when there is one, else the program's own.
  std::string TextValue() const { return FPeer ? FPeer->ShownText() : FText; }

 private:
  TForm* FOwner;
  TControlKind FKind;
  std::string FName;
  bool FEnabled = true;
  std::string FText;
  std::unique_ptr<TControlPeer> FPeer;
};

class TButton : public TControl {
 public:
  TButton(TForm* Owner, std::string Name, int Left, int Top, int Width, int Height, int TabOrder,
          std::string Caption);
  std::string Caption() const { return TextValue(); }
  void SetCaption(const std::string& value) { SetTextValue(value); }
  TNotifyEvent OnClick;
  // A click of the operator: runs OnClick inside the application's exception guard. Does
  // nothing while the button is disabled.
  void Click();
};

class TEdit : public TControl {
 public:
  TEdit(TForm* Owner, std::string Name, int Left, int Top, int Width, int Height, int TabOrder,
        std::string Text);
  std::string Text() const { return TextValue(); }
  void SetText(const std::string& value) { SetTextValue(value); }
  std::intptr_t Tag = 0;
};

class TLabel : public TControl {
 public:
  TLabel(TForm* Owner, std::string Name, int Left, int Top, int Width, int Height,
         std::string Caption);
  std::string Caption() const { return TextValue(); }
  void SetCaption(const std::string& value) { SetTextValue(value); }

  // Set before the peers are made: the text wraps at the label's width and its length never
  // widens the layout, so that a label with changing text moves no other control.
  bool WordWrap = false;
  // Drawn in a warning colour.
  bool Warning() const { return FWarning; }
  void SetWarning(bool value);

 private:
  bool FWarning = false;
};

// The warning colour of labels and of a plot's marks, 0xRRGGBB: a dark red that reads on the
// window's grey and on a dark theme alike.
constexpr std::uint32_t WarningColor = 0xB01C1C;

// A picture of a signal: a line of caption over a frame that holds the signal's min/max envelope
// with its marked spans in the warning colour, laid out and drawn as Plot.h says; an empty frame
// while its data has no samples. It takes no focus, and its caption, cut short where it is too
// long, never widens the layout.
class TEnvelopePlot : public TControl {
 public:
  TEnvelopePlot(TForm* Owner, std::string Name, int Left, int Top, int Width, int Height,
                std::string Caption);
  std::string Caption() const { return TextValue(); }
  void SetCaption(const std::string& value) { SetTextValue(value); }
  const TPlotData& Data() const { return FData; }
  void SetData(TPlotData value);

 private:
  TPlotData FData;
};

class TTimer : public TObject {
 public:
  TTimer(TForm* Owner, std::string Name);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);
  std::uint32_t Interval() const { return FInterval; }
  void SetInterval(std::uint32_t value);
  const std::string& Name() const { return FName; }
  TNotifyEvent OnTimer;
  // A tick from the backend: runs OnTimer inside the exception guard if the timer is enabled.
  void Tick();

  void AttachPeer(std::unique_ptr<TTimerPeer> peer);
  TTimerPeer* Peer() const { return FPeer.get(); }

 private:
  std::string FName;
  bool FEnabled = true;
  std::uint32_t FInterval = 1000;
  std::unique_ptr<TTimerPeer> FPeer;
};

class TForm : public TObject {
 public:
  TForm();
  ~TForm() override;

  std::string Caption = "Form1";
  int Left = 0, Top = 0, Width = 268, Height = 181;  // outer size
  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;

  // Controls and timers are owned by the form, in the order they were made.
  TButton* AddButton(std::string Name, int Left, int Top, int Width, int Height, int TabOrder,
                     std::string Caption);
  TEdit* AddEdit(std::string Name, int Left, int Top, int Width, int Height, int TabOrder,
                 std::string Text);
  TLabel* AddLabel(std::string Name, int Left, int Top, int Width, int Height, std::string Caption);
  TEnvelopePlot* AddPlot(std::string Name, int Left, int Top, int Width, int Height,
                         std::string Caption);
  TTimer* AddTimer(std::string Name);

  const std::vector<std::unique_ptr<TControl>>& Controls() const { return FControls; }
  const std::vector<std::unique_ptr<TTimer>>& Timers() const { return FTimers; }
  TControl* FindControl(const std::string& name) const;

  // Runs OnDestroy once, while every control still exists. The application calls it before it
  // deletes the form.
  void DoDestroy();

  void AttachPeer(std::unique_ptr<TFormPeer> peer) { FPeer = std::move(peer); }
  TFormPeer* Peer() const { return FPeer.get(); }

 private:
  std::vector<std::unique_ptr<TControl>> FControls;
  std::vector<std::unique_ptr<TTimer>> FTimers;
  std::unique_ptr<TFormPeer> FPeer;
  bool FDestroyed = false;
};

struct TSize {
  int Width, Height;
};

// The designed layout at a scale: one factor across and one down for every control, so that the
// columns of labels, edits and buttons stay aligned. A backend whose font is wider than the one
// the layout was designed with fits the factors to what each control must show.
struct TLayoutScale {
  double X = 1.0, Y = 1.0;

  TRect Scaled(const TControl& c) const;
  // Grows the factors, never shrinking them, until every control's scaled rectangle is at least
  // as large as need(control), whole pixels included.
  void Fit(const std::vector<const TControl*>& controls,
           const std::function<TSize(const TControl&)>& need);
};

// Message box flags, as the Windows API numbers them.
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONSTOP = MB_ICONERROR;
constexpr int IDOK = 1;

// The backend of the application: one per program, the link's choice (CreateApplicationBackend)
// unless the program sets one before Initialize.
class TApplicationBackend {
 public:
  virtual ~TApplicationBackend() = default;
  virtual void Initialize(int& argc, char** argv) = 0;
  // Gives the form, its controls and its timers their peers.
  virtual void CreatePeers(TForm& form) = 0;
  // Shows the main form and serves events until it is closed or Terminate is called.
  virtual void Run(TForm& mainForm) = 0;
  virtual void Terminate() = 0;
  virtual int MessageBox(const std::string& text, const std::string& caption, unsigned flags) = 0;
};

// The link's backend, defined by the backend object linked into the program.
std::unique_ptr<TApplicationBackend> CreateApplicationBackend();

using TMessageBoxHook =
    std::function<int(const std::string& text, const std::string& caption, unsigned flags)>;

class TApplication {
 public:
  TApplication();
  ~TApplication();

  // The backend chosen at run time, taken before Initialize, which then uses it instead of the
  // link's. Ignored once initialised. Finalize lets it go with the forms.
  void SetBackend(std::unique_ptr<TApplicationBackend> backend);
  void Initialize(int& argc, char** argv);
  void Initialize();  // without a command line, for tests

  // Makes the form, stores it in ref before its OnCreate runs (as the main form if it is the
  // first), then runs OnCreate inside the exception guard.
  template <class T, class R>
  void CreateForm(R*& ref) {
    auto form = std::make_unique<T>();
    T* raw = form.get();
    ref = raw;
    AdoptForm(std::move(form));
    HandleEvent([&] {
      if (raw->OnCreate) raw->OnCreate(raw);
    });
  }

  // Shows the main form and runs the message loop until it is closed. Returns at once if
  // Terminate was called before.
  void Run();
  void Terminate();
  bool Terminated() const { return FTerminated; }
  // Runs OnDestroy of every form, last made first, and deletes them.
  void DestroyForms();
  // The end of the program: destroys the forms, then the backend.
  void Finalize();

  // A modal message box; a test may replace it so that nothing ever blocks.
  int MessageBox(const std::string& text, const std::string& caption, unsigned flags);
  void SetMessageBoxHook(TMessageBoxHook hook) { FMessageBoxHook = std::move(hook); }

  // The standard exception report: the error's message in a box with the application's title
  // and the error icon.
  void ShowException(std::exception_ptr error);
  // Runs an event handler; an exception that leaves it is shown by ShowException and never
  // goes further.
  void HandleEvent(const std::function<void()>& handler);

  std::string Title = "e2010watch";
  TForm* MainForm() const { return FForms.empty() ? nullptr : FForms.front().get(); }
  TApplicationBackend& Backend() { return *FBackend; }

 private:
  void AdoptForm(std::unique_ptr<TForm> form);

  std::unique_ptr<TApplicationBackend> FBackend;
  std::vector<std::unique_ptr<TForm>> FForms;
  TMessageBoxHook FMessageBoxHook;
  bool FTerminated = false;
  bool FInitialized = false;
};

extern TApplication* Application;
