// TForm1 on the Qt backend, on the offscreen platform: the layout as Qt lays it out, the tab
// order, the window driven the operator's way: real clicks, real typing, timer ticks through
// the event loop, closing the window, and message boxes that never block a test; and the plot of
// the last saved block as the widget paints it.
#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "DeviceThreadProbe.h"
#include "Forms.h"
#include "FormsQtAccess.h"
#include "SimEnv.h"
#include "TestSupport.h"
#include "Unit1.h"
#include "WindowStates.h"

namespace {

struct TBox {
  std::string Text, Caption;
  unsigned Flags;
};

struct TDesign {
  const char* Name;
  int Left, Top, Width, Height;
  const char* Text;
  bool Enabled;
  int TabOrder;  // -1: not a tab stop
};

// The window as designed.
const std::vector<TDesign> kDesign = {
    {"edtFolder", 0, 8, 257, 21, "./", true, 0},
    {"lblTimerInterval", 0, 40, 165, 13, "Интервал (мс) для авторестарта", true, -1},
    {"edtTimerInterval", 176, 36, 81, 21, "2000", true, 7},
    {"lblMinZeroCnt", 0, 64, 166, 13, "Записывать блок, если нулей >=", true, -1},
    {"edtMinZeroCnt", 176, 60, 81, 21, "3", true, 8},
    {"btnStartTrd", 0, 96, 81, 25, "Start Trd", true, 1},
    {"btnRestartADC", 88, 96, 81, 25, "Restart ADC", false, 3},
    {"btnRestartTrd", 176, 96, 81, 25, "Restart Trd", false, 5},
    {"btnStopTrd", 0, 128, 81, 25, "Stop Trd", false, 2},
    {"btnAutoRestADC", 88, 128, 81, 25, "Auto Rst ADC", false, 4},
    {"btnAutoRestTrd", 176, 128, 81, 25, "Auto Rst Trd", false, 6},
};

QString TextOf(QWidget* w) {
  if (auto* b = qobject_cast<QPushButton*>(w)) return b->text();
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  return QString();
}

int Sign(int v) { return (v > 0) - (v < 0); }

QRgb Rgb(std::uint32_t rgb) { return qRgb(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF); }

// What a picture of the plot shows: the frame found by its colour (down its left edge, then
// across the middle row of the area inside), the area's width, and the pixel columns of the area
// in the warning colour and in the signal's colour along that row.
struct TPlotShot {
  bool Framed = false;
  int Width = 0;  // of the area inside the frame
  std::vector<int> Marked, Signal;
  bool AnyWarning = false, AnySignal = false;  // anywhere in the picture
};

TPlotShot Look(const QImage& shot) {
  TPlotShot s;
  const QImage image = shot.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      s.AnyWarning = s.AnyWarning || image.pixel(x, y) == Rgb(WarningColor);
      s.AnySignal = s.AnySignal || image.pixel(x, y) == Rgb(PlotSignalColor);
    }
  int top = -1, bottom = -1;
  for (int y = 0; y < image.height(); ++y)
    if (image.pixel(0, y) == Rgb(PlotFrameColor)) {
      if (top < 0) top = y;
      bottom = y;
    }
  if (top < 0 || bottom - top < 2) return s;
  const int row = (top + bottom) / 2;
  int right = -1;
  for (int x = 1; x < image.width(); ++x)
    if (image.pixel(x, row) == Rgb(PlotFrameColor)) {
      right = x;
      break;
    }
  if (right < 2) return s;
  s.Framed = true;
  s.Width = right - 1;
  for (int x = 1; x < right; ++x) {
    if (image.pixel(x, row) == Rgb(WarningColor)) s.Marked.push_back(x - 1);
    if (image.pixel(x, row) == Rgb(PlotSignalColor)) s.Signal.push_back(x - 1);
  }
  return s;
}

// Empty when every run has a marked pixel at its share of the area's width (give or take the
// rounding of the columns) and every marked pixel lies at a run; else what is wrong.
QString MarksAtRuns(const TPlotShot& shot, std::uint32_t samples,
                    const std::vector<TPlotSpan>& runs) {
  const std::uint64_t w = static_cast<std::uint64_t>(shot.Width);
  auto near = [&](int x, const TPlotSpan& r) {
    const auto first = static_cast<int>(r.Position * w / samples);
    const auto last = static_cast<int>((std::uint64_t{r.Position} + r.Length - 1) * w / samples);
    return x >= first - 1 && x <= last + 1;
  };
  for (const TPlotSpan& r : runs)
    if (std::none_of(shot.Marked.begin(), shot.Marked.end(), [&](int x) { return near(x, r); }))
      return QString("no mark for the run at %1 of %2 in %3 pixels")
          .arg(r.Position)
          .arg(samples)
          .arg(shot.Width);
  for (int x : shot.Marked)
    if (std::none_of(runs.begin(), runs.end(), [&](const TPlotSpan& r) { return near(x, r); }))
      return QString("a mark at pixel %1 of %2 without a run").arg(x).arg(shot.Width);
  return QString();
}

// Ends a message loop that did not end by itself within ms milliseconds.
class TWatchdog {
 public:
  explicit TWatchdog(int ms) {
    FTimer.setSingleShot(true);
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      Fired = true;
      QApplication::quit();
    });
    FTimer.start(ms);
  }
  bool Fired = false;

 private:
  QTimer FTimer;
};

}  // namespace

class TUnit1QtTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void layout_data();
  void layout();
  void arrangement();
  void tabOrder();
  void statusArea();
  void transitions_data();
  void transitions();
  void typingReachesTheEdits();
  void textFromAnyRoadReachesTheHandlers_data();
  void textFromAnyRoadReachesTheHandlers();
  void aFailedStartNeverBlocks();
  void messageBox_data();
  void messageBox();
  void aLibraryThatDoesNotLoadEndsTheProgramBeforeTheWindowShows();
  void plotBeforeTheFirstBlock();
  void plotMarksTheRuns_data();
  void plotMarksTheRuns();
  void plotOfARunOnTheSimulator();

 private:
  TForm1* Open(const std::string& folder);
  QWidget* W(const TControl* c) const { return QtWidgetOf(c); }
  QWidget* Window() const { return QtWindowOf(FForm); }
  void Click(TButton* button) { QTest::mouseClick(W(button), Qt::LeftButton); }
  TWindowState WidgetState() const;
  bool CaptionsWhole() const;
  void Raise(TWindowEvent event);
  bool Settled() const {
    return FForm->Worker() &&
           Probe(FForm->Worker()).FReqCnt.load() == TDeviceThreadProbe::RequestsPerBlock;
  }

  TForm1* FForm = nullptr;
  std::unique_ptr<TTempDir> FDir;
  std::vector<TBox> FBoxes;
};

void TUnit1QtTest::init() {
  FBoxes.clear();
  FDir = std::make_unique<TTempDir>();
  Application->SetMessageBoxHook(
      [this](const std::string& text, const std::string& caption, unsigned flags) {
        FBoxes.push_back({text, caption, flags});
        return IDOK;
      });
}

void TUnit1QtTest::cleanup() {
  Application->DestroyForms();
  Application->SetMessageBoxHook(nullptr);
  Form1 = nullptr;
  FForm = nullptr;
  TForm1::LibraryName = "lcomp.dll";
  FDir.reset();
}

TForm1* TUnit1QtTest::Open(const std::string& folder) {
  Application->CreateForm<TForm1>(Form1);
  FForm = static_cast<TForm1*>(Form1);
  if (!folder.empty()) FForm->edtFolder->SetText(folder);
  FForm->Peer()->Show();
  if (!QTest::qWaitForWindowExposed(Window())) return nullptr;
  return FForm;
}

TWindowState TUnit1QtTest::WidgetState() const {
  auto on = [&](const TControl* c) { return W(c)->isEnabled(); };
  auto caption = [&](const TButton* b) { return TextOf(W(b)).toStdString(); };
  const TForm1& f = *FForm;
  return {"widgets",
          on(f.edtFolder),
          on(f.edtTimerInterval),
          on(f.edtMinZeroCnt),
          on(f.btnStartTrd),
          on(f.btnStopTrd),
          on(f.btnRestartADC),
          on(f.btnAutoRestADC),
          caption(f.btnAutoRestADC),
          on(f.btnRestartTrd),
          on(f.btnAutoRestTrd),
          caption(f.btnAutoRestTrd),
          on(f.lblTimerInterval),
          on(f.lblMinZeroCnt),
          QtTimerOf(f.tmrMain)->isActive(),
          f.Worker() != nullptr};
}

// Every button and label is at least as wide and as high as its text needs.
bool TUnit1QtTest::CaptionsWhole() const {
  for (const auto& c : FForm->Controls()) {
    QWidget* w = W(c.get());
    if (c->Kind() == TControlKind::Edit) continue;
    if (w->width() < w->sizeHint().width() || w->height() < w->minimumSizeHint().height()) {
      qWarning() << "cut off:" << w->objectName() << TextOf(w) << w->size() << w->sizeHint();
      return false;
    }
  }
  return true;
}

void TUnit1QtTest::layout_data() {
  QTest::addColumn<int>("row");
  for (std::size_t i = 0; i < kDesign.size(); ++i)
    QTest::newRow(kDesign[i].Name) << static_cast<int>(i);
}

void TUnit1QtTest::layout() {
  QFETCH(int, row);
  const TDesign& d = kDesign[static_cast<std::size_t>(row)];
  QVERIFY(Open(""));
  QWidget* w = Window()->findChild<QWidget*>(d.Name);
  QVERIFY(w);
  QCOMPARE(w, W(FForm->FindControl(d.Name)));
  // The layout may only grow: positions and sizes at least as designed.
  QVERIFY2(w->x() >= d.Left && w->y() >= d.Top,
           qPrintable(QString("at %1,%2").arg(w->x()).arg(w->y())));
  QVERIFY2(w->width() >= d.Width && w->height() >= d.Height,
           qPrintable(QString("size %1x%2").arg(w->width()).arg(w->height())));
  QCOMPARE(TextOf(w), QString::fromUtf8(d.Text));
  QCOMPARE(w->isEnabled(), d.Enabled);
  QCOMPARE(bool(w->focusPolicy() & Qt::TabFocus), d.TabOrder >= 0);
  QVERIFY(w->isVisible());
  QVERIFY(CaptionsWhole());
}

void TUnit1QtTest::arrangement() {
  QVERIFY(Open(""));
  QWidget* window = Window();
  QCOMPARE(window->windowTitle(), QString("Form1"));
  QCOMPARE(window->frameGeometry().topLeft(), QPoint(215, 115));
  QVERIFY(window->frameGeometry().width() >= 268 && window->frameGeometry().height() >= 477);
  // The grid and the columns stay as designed: every two controls keep the order of their
  // left, right, top and bottom edges, none overlaps another, all lie inside the window.
  for (const TDesign& a : kDesign) {
    const QRect ra = W(FForm->FindControl(a.Name))->geometry();
    QVERIFY2(window->rect().contains(ra), a.Name);
    for (const TDesign& b : kDesign) {
      if (&a == &b) continue;
      const QRect rb = W(FForm->FindControl(b.Name))->geometry();
      const QString pair = QString("%1 / %2").arg(a.Name, b.Name);
      QVERIFY2(Sign(ra.x() - rb.x()) == Sign(a.Left - b.Left), qPrintable(pair));
      QVERIFY2(Sign(ra.y() - rb.y()) == Sign(a.Top - b.Top), qPrintable(pair));
      QVERIFY2(Sign((ra.x() + ra.width()) - (rb.x() + rb.width())) ==
                   Sign((a.Left + a.Width) - (b.Left + b.Width)),
               qPrintable(pair));
      QVERIFY2(Sign((ra.y() + ra.height()) - (rb.y() + rb.height())) ==
                   Sign((a.Top + a.Height) - (b.Top + b.Height)),
               qPrintable(pair));
      QVERIFY2(!ra.intersects(rb), qPrintable(pair));
    }
  }
  // The longer caption a toggle shows later fits as well.
  FForm->btnAutoRestADC->SetCaption("Stop Auto Rst");
  FForm->btnAutoRestTrd->SetCaption("Stop Auto Rst");
  QVERIFY(CaptionsWhole());
}

void TUnit1QtTest::tabOrder() {
  QVERIFY(Open(""));
  for (const auto& c : FForm->Controls()) c->SetEnabled(true);
  Window()->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(Window()));
  W(FForm->edtFolder)->setFocus();
  QStringList visited{QApplication::focusWidget()->objectName()};
  for (int i = 0; i < 9; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    visited << QApplication::focusWidget()->objectName();
  }
  QCOMPARE(visited, (QStringList{"edtFolder", "btnStartTrd", "btnStopTrd", "btnRestartADC",
                                 "btnAutoRestADC", "btnRestartTrd", "btnAutoRestTrd",
                                 "edtTimerInterval", "edtMinZeroCnt", "edtFolder"}));
}

// Below the buttons, never in the way of the keyboard, and naming the library it runs on: from
// the build folder, the simulated converter.
void TUnit1QtTest::statusArea() {
  QVERIFY(Open(""));
  const int buttonsEnd = W(FForm->btnAutoRestTrd)->geometry().bottom();
  for (TLabel* l :
       {FForm->lblState, FForm->lblBlocks, FForm->lblLastSaved, FForm->lblStarts, FForm->lblSamples,
        FForm->lblSilences, FForm->lblWatched, FForm->lblDisk, FForm->lblLibrary}) {
    QVERIFY2(W(l)->geometry().top() > buttonsEnd, l->Name().c_str());
    QCOMPARE(W(l)->focusPolicy(), Qt::NoFocus);
    QVERIFY(W(l)->geometry().bottom() <= Window()->height());
  }
  QCOMPARE(TextOf(W(FForm->lblState)), QString("Idle"));
  QVERIFY2(TextOf(W(FForm->lblLibrary)).startsWith("Library: simulated converter, /"),
           qPrintable(TextOf(W(FForm->lblLibrary))));
  // The plot below the status lines, as wide as the edits above, inside the window.
  QWidget* plot = W(FForm->plotBlock);
  QVERIFY(plot->geometry().top() > W(FForm->lblLibrary)->geometry().bottom());
  QVERIFY(plot->geometry().bottom() <= Window()->height());
  QCOMPARE(plot->geometry().left(), W(FForm->edtFolder)->geometry().left());
  QCOMPARE(plot->geometry().right(), W(FForm->edtFolder)->geometry().right());
  QCOMPARE(plot->focusPolicy(), Qt::NoFocus);
  QVERIFY(plot->isVisible());
}

// An empty frame under its caption: no envelope, no mark.
void TUnit1QtTest::plotBeforeTheFirstBlock() {
  QVERIFY(Open(""));
  QCOMPARE(FForm->plotBlock->Caption(), std::string("No block saved yet"));
  const TPlotShot shot = Look(W(FForm->plotBlock)->grab().toImage());
  QVERIFY(shot.Framed);
  QVERIFY(shot.Width > 200);
  QVERIFY(!shot.AnyWarning);
  QVERIFY(!shot.AnySignal);
  // What a screen reader says of it: the caption, as the picture shows it.
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(W(FForm->plotBlock));
  QVERIFY(a);
  QCOMPARE(a->text(QAccessible::Name), QString("No block saved yet"));
}

void TUnit1QtTest::plotMarksTheRuns_data() {
  QTest::addColumn<std::vector<TPlotSpan>>("runs");
  using V = std::vector<TPlotSpan>;
  QTest::newRow("a run at the start") << V{{0, 3}};
  QTest::newRow("a run in the middle") << V{{18000, 2}};
  QTest::newRow("a run at the end") << V{{35994, 6}};
  QTest::newRow("two runs far apart") << V{{5000, 1}, {30000, 4}};
  QTest::newRow("a wide run") << V{{9000, 4000}};
}

// A picture fed through the control: the warning colour where its runs are and nowhere else, over
// an envelope.
void TUnit1QtTest::plotMarksTheRuns() {
  QFETCH(std::vector<TPlotSpan>, runs);
  QVERIFY(Open(""));
  TPlotData data;
  data.Samples = 36000;
  for (int c = 0; c < 1024; ++c) data.Columns.push_back({-3000 + c, 3000 - c});
  data.Low = -3000;
  data.High = 3000;
  data.Marks = runs;
  FForm->plotBlock->SetData(data);
  FForm->plotBlock->SetCaption("20240305140709123.dat: 3 zeros in 1 run");
  const TPlotShot shot = Look(W(FForm->plotBlock)->grab().toImage());
  QVERIFY(shot.Framed);
  QVERIFY(!shot.Marked.empty());
  QVERIFY(!shot.Signal.empty());
  const QString wrong = MarksAtRuns(shot, data.Samples, runs);
  QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

// Every simulated block carries a run of zeros: after Stop the plot shows the last saved block,
// its marks where the file holds its zeros.
void TUnit1QtTest::plotOfARunOnTheSimulator() {
  TSimEnv env;
  env.Set("ADCSIM_ZERO_RATE", "1").Set("ADCSIM_RATE_KHZ", "4000");
  QVERIFY(Open(FDir->Prefix()));
  Click(FForm->btnStartTrd);
  QTRY_VERIFY_WITH_TIMEOUT(FForm->RunView().Hunt.BlocksSaved >= 2, 60000);
  Click(FForm->btnStopTrd);
  const std::string caption = FForm->plotBlock->Caption();
  const std::size_t colon = caption.find(": ");
  QVERIFY2(colon != std::string::npos, caption.c_str());
  const std::vector<std::int16_t> samples = ReadSamples(FDir->Prefix() + caption.substr(0, colon));
  QCOMPARE(samples.size(), std::size_t(36000));
  std::vector<TPlotSpan> runs;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (samples[i] != 0) continue;
    if (i > 0 && samples[i - 1] == 0)
      ++runs.back().Length;
    else
      runs.push_back({static_cast<std::uint32_t>(i), 1});
  }
  QVERIFY(!runs.empty());
  const TPlotShot shot = Look(W(FForm->plotBlock)->grab().toImage());
  QVERIFY(shot.Framed);
  QVERIFY(!shot.Signal.empty());
  const QString wrong = MarksAtRuns(shot, 36000, runs);
  QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

void TUnit1QtTest::Raise(TWindowEvent event) {
  TForm1& f = *FForm;
  switch (event) {
    case TWindowEvent::ClickStart:
      Click(f.btnStartTrd);
      break;
    case TWindowEvent::ClickStop:
      Click(f.btnStopTrd);
      break;
    case TWindowEvent::ClickRestartADC:
      Click(f.btnRestartADC);
      break;
    case TWindowEvent::ClickRestartTrd:
      Click(f.btnRestartTrd);
      break;
    case TWindowEvent::ClickAutoRestADC:
      Click(f.btnAutoRestADC);
      break;
    case TWindowEvent::ClickAutoRestTrd:
      Click(f.btnAutoRestTrd);
      break;
    case TWindowEvent::Tick: {
      QSignalSpy tick(QtTimerOf(f.tmrMain), &QTimer::timeout);
      QVERIFY(tick.wait(10000));
      break;
    }
    case TWindowEvent::Close: {
      // The operator closes the window; the message loop ends and the program ends it all.
      QTimer::singleShot(0, Window(), &QWidget::close);
      TWatchdog watchdog(30000);
      Application->Run();
      QVERIFY2(!watchdog.Fired, "closing the window did not end the message loop");
      Application->DestroyForms();
      FForm = nullptr;
      return;
    }
  }
  // In Running, wait until the worker has acted on its first request, so that a later request
  // shows as one more restart.
  if (!f.tmrMain->Enabled() && f.Worker()) QTRY_VERIFY_WITH_TIMEOUT(Settled(), 20000);
}

void TUnit1QtTest::transitions_data() {
  QTest::addColumn<int>("row");
  for (std::size_t i = 0; i < kTransitions.size(); ++i)
    QTest::newRow(kTransitions[i].Name.c_str()) << static_cast<int>(i);
}

void TUnit1QtTest::transitions() {
  QFETCH(int, row);
  const TTransition& t = kTransitions[static_cast<std::size_t>(row)];
  const std::string log = FDir->Prefix() + "trd.log";
  QVERIFY(Open(FDir->Prefix()));
  // Ticks come quickly where a row waits for one, and not at all meanwhile elsewhere.
  FForm->edtTimerInterval->SetText(t.Event == TWindowEvent::Tick ? "50" : "60000");
  for (TWindowEvent e : PathFromIdle(t.From)) {
    Raise(e);
    if (QTest::currentTestFailed()) return;
  }
  QCOMPARE(QString::fromStdString(StateDiff(WidgetState(), *t.From)), QString());
  const TLogCounts before = CountLog(log);

  Raise(t.Event);
  if (QTest::currentTestFailed()) return;

  if (t.To) {
    QCOMPARE(QString::fromStdString(StateDiff(WidgetState(), *t.To)), QString());
    QVERIFY(CaptionsWhole());
  }
  auto now = [&] { return CountLog(log); };
  switch (t.Effect) {
    case TEffect::None:
      QCOMPARE(now().Created, before.Created);
      QCOMPARE(now().Destroyed, before.Destroyed);
      break;
    case TEffect::WorkerCreated:
      QCOMPARE(now().Created, before.Created + 1);
      break;
    case TEffect::WorkerDestroyed:
      QCOMPARE(now().Destroyed, before.Destroyed + 1);
      QVERIFY(now().EndsWithDestructor);
      break;
    case TEffect::AdcRestart:
      QTRY_VERIFY_WITH_TIMEOUT(now().AdcRestarts > before.AdcRestarts, 20000);
      QCOMPARE(now().Created, before.Created);
      break;
    case TEffect::WorkerReplaced:
      QVERIFY(now().Created > before.Created);
      QVERIFY(now().Destroyed > before.Destroyed);
      break;
  }
  QVERIFY(FBoxes.empty());
}

void TUnit1QtTest::typingReachesTheEdits() {
  QVERIFY(Open(""));
  auto type = [&](TEdit* edit, const std::string& text) {
    QWidget* w = W(edit);
    QTest::mouseClick(w, Qt::LeftButton);
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(w, QString::fromStdString(text));
  };
  type(FForm->edtFolder, FDir->Prefix());
  type(FForm->edtTimerInterval, " 300");
  type(FForm->edtMinZeroCnt, "$7");
  QCOMPARE(FForm->edtFolder->Text(), FDir->Prefix());
  QCOMPARE(FForm->edtTimerInterval->Text(), std::string(" 300"));

  Click(FForm->btnStartTrd);
  QVERIFY(FForm->Worker());
  // The pressed button went disabled; the focus passed on without selecting the folder's text,
  // which the next key would replace.
  QCOMPARE(QApplication::focusWidget(), W(FForm->edtFolder));
  QVERIFY(!qobject_cast<QLineEdit*>(W(FForm->edtFolder))->hasSelectedText());
  QCOMPARE(Probe(FForm->Worker()).FPath, FDir->Prefix());
  QCOMPARE(Probe(FForm->Worker()).FMinZeroCnt, 7);
  QCOMPARE(TextOf(W(FForm->edtTimerInterval)), QString("300"));
  QCOMPARE(TextOf(W(FForm->edtMinZeroCnt)), QString("7"));
  QCOMPARE(QtTimerOf(FForm->tmrMain)->interval(), 300);
  QCOMPARE(CountLog(FDir->Prefix() + "trd.log").Created, 1);

  Click(FForm->btnStopTrd);
  QCOMPARE(QString::fromStdString(StateDiff(WidgetState(), kIdle)), QString());
  QVERIFY(CountLog(FDir->Prefix() + "trd.log").EndsWithDestructor);
}

void TUnit1QtTest::textFromAnyRoadReachesTheHandlers_data() {
  QTest::addColumn<bool>("accessibility");
  QTest::newRow("accessibility interface") << true;
  QTest::newRow("the widget's own setText") << false;
}

// Text that reaches an edit without a keystroke, as a screen reader or an automation tool puts
// it there, is the text that Start uses and writes back.
void TUnit1QtTest::textFromAnyRoadReachesTheHandlers() {
  QFETCH(bool, accessibility);
  QVERIFY(Open(""));
  auto put = [&](TEdit* edit, const std::string& text) {
    auto* line = qobject_cast<QLineEdit*>(W(edit));
    const QString value = QString::fromStdString(text);
    if (!accessibility) return line->setText(value);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(line);
    QVERIFY(face);
    QAccessibleEditableTextInterface* editable = face->editableTextInterface();
    QVERIFY(editable);
    editable->replaceText(0, static_cast<int>(line->text().size()), value);
    QCOMPARE(line->text(), value);
  };
  put(FForm->edtFolder, FDir->Prefix());
  put(FForm->edtTimerInterval, " 300");
  put(FForm->edtMinZeroCnt, "$7");

  Click(FForm->btnStartTrd);
  QVERIFY(FForm->Worker());
  QCOMPARE(Probe(FForm->Worker()).FPath, FDir->Prefix());
  QCOMPARE(Probe(FForm->Worker()).FMinZeroCnt, 7);
  QCOMPARE(TextOf(W(FForm->edtTimerInterval)), QString("300"));
  QCOMPARE(TextOf(W(FForm->edtMinZeroCnt)), QString("7"));
  QCOMPARE(QtTimerOf(FForm->tmrMain)->interval(), 300);
  QCOMPARE(CountLog(FDir->Prefix() + "trd.log").Created, 1);

  // A value written back by Start and then put back by hand to the same text is taken again.
  Click(FForm->btnStopTrd);
  put(FForm->edtTimerInterval, "2000");
  Click(FForm->btnStartTrd);
  QCOMPARE(QtTimerOf(FForm->tmrMain)->interval(), 2000);
  Click(FForm->btnStopTrd);
  QCOMPARE(CountLog(FDir->Prefix() + "trd.log").Created, 2);
}

void TUnit1QtTest::aFailedStartNeverBlocks() {
  QVERIFY(Open(FDir->Prefix() + "missing/"));
  Click(FForm->btnStartTrd);
  QCOMPARE(FBoxes.size(), std::size_t(1));
  QVERIFY(FBoxes[0].Text.find(FDir->Prefix() + "missing/trd.log") != std::string::npos);
  QCOMPARE(QString::fromStdString(StateDiff(WidgetState(), kIdle)), QString());
}

void TUnit1QtTest::messageBox_data() {
  QTest::addColumn<unsigned>("flags");
  QTest::addColumn<int>("icon");
  QTest::addColumn<int>("press");
  QTest::addColumn<int>("result");
  QTest::newRow("error, OK") << 0x10u << int(QMessageBox::Critical) << int(QMessageBox::Ok) << 1;
  QTest::newRow("question, yes/no, no")
      << 0x24u << int(QMessageBox::Question) << int(QMessageBox::No) << 7;
  QTest::newRow("warning, OK/cancel, cancel")
      << 0x31u << int(QMessageBox::Warning) << int(QMessageBox::Cancel) << 2;
  QTest::newRow("information, OK")
      << 0x40u << int(QMessageBox::Information) << int(QMessageBox::Ok) << 1;
  QTest::newRow("no icon, OK") << 0x0u << int(QMessageBox::NoIcon) << int(QMessageBox::Ok) << 1;
}

// Without a hook, the real box: its icon from the flags, the button pressed as the result.
void TUnit1QtTest::messageBox() {
  QFETCH(unsigned, flags);
  QFETCH(int, icon);
  QFETCH(int, press);
  QFETCH(int, result);
  Application->SetMessageBoxHook(nullptr);
  QString title, text;
  int shownIcon = -1;
  QTimer poll;
  connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    title = box->windowTitle();
    text = box->text();
    shownIcon = box->icon();
    if (QAbstractButton* b = box->button(QMessageBox::StandardButton(press)))
      b->click();
    else
      box->reject();
  });
  poll.start(10);
  const int r = Application->MessageBox("Текст", "Заголовок", flags);
  QCOMPARE(title, QString("Заголовок"));
  QCOMPARE(text, QString("Текст"));
  QCOMPARE(shownIcon, icon);
  QCOMPARE(r, result);
}

void TUnit1QtTest::aLibraryThatDoesNotLoadEndsTheProgramBeforeTheWindowShows() {
  TForm1::LibraryName = "no-such-library.dll";
  Application->CreateForm<TForm1>(Form1);
  FForm = static_cast<TForm1*>(Form1);
  QCOMPARE(FBoxes.size(), std::size_t(1));
  QCOMPARE(FBoxes[0].Text, std::string("Ошибка загрузки библиотеки."));
  QCOMPARE(FBoxes[0].Caption, std::string("Ошибка запуска"));
  QCOMPARE(FBoxes[0].Flags, 0x10u);
  TWatchdog watchdog(10000);
  Application->Run();
  QVERIFY2(!watchdog.Fired, "the message loop ran after a failed library load");
  QVERIFY(!Window()->isVisible());
}

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  TUnit1QtTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "Unit1QtTest.moc"
