// The Qt 6 Widgets backend of the window classes. Every Qt type stays in this file (and in the
// test accessors of FormsQtAccess.h).
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>

#include "Forms.h"
#include "FormsQtAccess.h"

namespace {

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// A form's Width and Height are its outer size on the system it was designed for, whose
// sizeable frame has 4-pixel borders and a 19-pixel caption: the client area is that much
// smaller. Control positions are within the client area.
constexpr int kDesignFrameWidth = 2 * 4;
constexpr int kDesignFrameHeight = 2 * 4 + 19;

QColor Rgb(std::uint32_t rgb) { return QColor(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF); }

// A plot's widget: paints its control's data as Plot.h lays it out, pixel by pixel, without
// smoothing, so that every colour lands where Plot.h says.
class TQtPlotWidget : public QWidget {
 public:
  TQtPlotWidget(const TEnvelopePlot& plot, QWidget* parent) : QWidget(parent), FPlot(plot) {}
  QString Caption;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QFontMetrics metrics = fontMetrics();
    const TPlotLayout l = LayOutPlot(width(), height(), metrics.height());
    auto rect = [](const TRect& r) { return QRect(r.Left, r.Top, r.Width, r.Height); };
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(l.Caption), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(Caption, Qt::ElideRight, l.Caption.Width));
    painter.fillRect(rect(l.Frame), Rgb(PlotFrameColor));
    painter.fillRect(rect(l.Area), Rgb(PlotBackgroundColor));
    const TPlotStrokes strokes = PlotStrokes(FPlot.Data(), l.Area.Width, l.Area.Height);
    if (strokes.ZeroRow >= 0)
      painter.fillRect(l.Area.Left, l.Area.Top + strokes.ZeroRow, l.Area.Width, 1,
                       Rgb(PlotZeroLineColor));
    for (std::size_t p = 0; p < strokes.Columns.size(); ++p) {
      const TPlotStroke& s = strokes.Columns[p];
      const int x = l.Area.Left + static_cast<int>(p);
      if (s.Marked)
        painter.fillRect(x, l.Area.Top, 1, l.Area.Height, Rgb(WarningColor));
      else if (s.Top <= s.Bottom)
        painter.fillRect(x, l.Area.Top + s.Top, 1, s.Bottom - s.Top + 1, Rgb(PlotSignalColor));
      if (s.Capped) {
        const int rows = std::min(PlotCapRows, l.Area.Height);
        painter.fillRect(x, l.Area.Top, 1, rows, Rgb(WarningColor));
        painter.fillRect(x, l.Area.Top + l.Area.Height - rows, 1, rows, Rgb(WarningColor));
      }
    }
  }

 private:
  const TEnvelopePlot& FPlot;
};

class TQtFormPeer;

class TQtControlPeer : public TControlPeer {
 public:
  TQtControlPeer(TQtFormPeer& form, TControl& control, QWidget* widget)
      : FForm(form), FControl(control), FWidget(widget) {}

  void EnabledChanged() override;
  void TextChanged() override;
  std::string ShownText() const override;
  void StyleChanged() override;
  void DataChanged() override { FWidget->update(); }

  QWidget* Widget() const { return FWidget; }
  TControl& Control() const { return FControl; }

  // The smallest size that shows the control's text whole. An edit scrolls its text, so only
  // its height counts.
  QSize Need() const {
    switch (FControl.Kind()) {
      case TControlKind::Button:
        return QSize(FWidget->sizeHint().width(), FWidget->minimumSizeHint().height());
      case TControlKind::Label:
        // A wrapping label takes the width it is given.
        if (static_cast<const TLabel&>(FControl).WordWrap)
          return QSize(0, FWidget->fontMetrics().height());
        return FWidget->sizeHint();
      case TControlKind::Edit:
        return QSize(0, FWidget->minimumSizeHint().height());
      case TControlKind::Plot:
        // Its caption line and a little of the envelope; it takes the width it is given.
        return QSize(0, FWidget->fontMetrics().height() + 20);
    }
    return QSize();
  }

 private:
  TQtFormPeer& FForm;
  TControl& FControl;
  QWidget* FWidget;  // owned by the form's window
};

class TQtTimerPeer : public TTimerPeer {
 public:
  explicit TQtTimerPeer(TTimer& timer) : FTimer(timer) {
    // A QTimer does not queue ticks: when the thread was busy for several intervals, one
    // timeout follows once it is free again.
    QObject::connect(&FQTimer, &QTimer::timeout, [this] { FTimer.Tick(); });
    StateChanged();
  }

  // Like the system timer the window was written for, an interval of 0 never ticks, and a new
  // interval starts counting afresh.
  void StateChanged() override {
    const std::uint32_t ms = std::min<std::uint32_t>(FTimer.Interval(), INT_MAX);
    if (FTimer.Enabled() && ms > 0) {
      FQTimer.start(static_cast<int>(ms));
    } else {
      FQTimer.stop();
      FQTimer.setInterval(static_cast<int>(ms));
    }
  }

  QTimer* Timer() { return &FQTimer; }

 private:
  TTimer& FTimer;
  QTimer FQTimer;
};

// The top-level widget; tells its peer when the window manager's frame may have changed.
class TQtWindow : public QWidget {
 public:
  std::function<void()> OnGeometryEvent;

 protected:
  bool event(QEvent* e) override {
    const bool handled = QWidget::event(e);
    switch (e->type()) {
      case QEvent::Show:
      case QEvent::Move:
      case QEvent::Resize:
        if (OnGeometryEvent) OnGeometryEvent();
        break;
      default:
        break;
    }
    return handled;
  }
};

// The form's window. Linux fonts are wider than the one the layout was designed with, so the
// layout is scaled: one factor across and one down, each the smallest (at least 1) at which every
// caption and label shows whole. Scaling the whole arrangement keeps the columns of labels,
// edits and buttons aligned as designed. The factors never shrink, so a longer caption set later
// grows the window once and a shorter one leaves it alone.
class TQtFormPeer : public TFormPeer {
 public:
  explicit TQtFormPeer(TForm& form) : FForm(form), FWindow(new TQtWindow) {
    FWindow->setWindowTitle(Q(form.Caption));
    // The position of a top-level widget is that of its frame.
    FWindow->move(form.Left, form.Top);
    FWindow->OnGeometryEvent = [this] { FitFrame(); };
  }
  ~TQtFormPeer() override {
    FWindow->OnGeometryEvent = nullptr;
    delete FWindow;
  }

  void Show() override {
    if (QWidget* first = FirstTabStop()) first->setFocus();
    FWindow->show();
  }
  void Close() override { FWindow->close(); }

  QWidget* Window() const { return FWindow; }

  void AddControl(TQtControlPeer* peer) {
    FPeers.push_back(peer);
    if (peer->Control().TabOrder < 0) peer->Widget()->setFocusPolicy(Qt::NoFocus);
  }

  // Called once every control has been added.
  void Finish() {
    const std::vector<TQtControlPeer*> order = TabOrder();
    for (std::size_t i = 1; i < order.size(); ++i)
      QWidget::setTabOrder(order[i - 1]->Widget(), order[i]->Widget());
    Layout();
  }

  // Gives the focus to the next enabled tab stop after from. Qt would do it on its own when the
  // focused widget is disabled, but as if Tab had been pressed, which selects the whole text of
  // an edit: a key pressed next would replace the folder.
  void MoveFocusFrom(const TQtControlPeer& from) {
    std::vector<TQtControlPeer*> order = TabOrder();
    const auto at = std::find(order.begin(), order.end(), &from);
    const std::size_t start = at == order.end() ? 0 : std::size_t(at - order.begin());
    for (std::size_t k = 1; k < order.size(); ++k) {
      TQtControlPeer* next = order[(start + k) % order.size()];
      if (next->Control().Enabled()) {
        next->Widget()->setFocus(Qt::OtherFocusReason);
        return;
      }
    }
    from.Widget()->clearFocus();
  }

  void TextChanged(TQtControlPeer& peer) {
    const QSize need = peer.Need();
    const QSize have = peer.Widget()->size();
    if (need.width() > have.width() || need.height() > have.height()) Layout();
  }

 private:
  QRect Scaled(const TControl& c) const {
    const TRect r = FScale.Scaled(c);
    return QRect(r.Left, r.Top, r.Width, r.Height);
  }

  void Layout() {
    std::vector<const TControl*> controls;
    for (TQtControlPeer* p : FPeers) controls.push_back(&p->Control());
    FScale.Fit(controls, [this](const TControl& c) {
      for (TQtControlPeer* p : FPeers)
        if (&p->Control() == &c) {
          const QSize need = p->Need();
          return TSize{need.width(), need.height()};
        }
      return TSize{0, 0};
    });
    for (TQtControlPeer* p : FPeers) p->Widget()->setGeometry(Scaled(p->Control()));
    FitOuterSize();
  }

  // The outer size is the form's (scaled), or larger when the client area it leaves inside the
  // window manager's frame is smaller than the designed one.
  void FitOuterSize() {
    const QSize client(
        static_cast<int>(std::lround((FForm.Width - kDesignFrameWidth) * FScale.X)),
        static_cast<int>(std::lround((FForm.Height - kDesignFrameHeight) * FScale.Y)));
    const QSize outer(static_cast<int>(std::lround(FForm.Width * FScale.X)),
                      static_cast<int>(std::lround(FForm.Height * FScale.Y)));
    const QSize inside(outer.width() - FFrame.left() - FFrame.right(),
                       outer.height() - FFrame.top() - FFrame.bottom());
    FWindow->resize(client.expandedTo(inside));
  }

  // The frame is known only once the window manager has framed the window; before that, and
  // without a window manager, it is taken as none.
  void FitFrame() {
    const QRect inner = FWindow->geometry();
    const QRect outer = FWindow->frameGeometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
    if (frame == FFrame) return;
    FFrame = frame;
    FitOuterSize();
  }

  // The tab stops in their tab order.
  std::vector<TQtControlPeer*> TabOrder() const {
    std::vector<TQtControlPeer*> order;
    for (TQtControlPeer* p : FPeers)
      if (p->Control().TabOrder >= 0) order.push_back(p);
    std::stable_sort(order.begin(), order.end(), [](auto* a, auto* b) {
      return a->Control().TabOrder < b->Control().TabOrder;
    });
    return order;
  }

  QWidget* FirstTabStop() const {
    for (TQtControlPeer* p : TabOrder())
      if (p->Control().Enabled()) return p->Widget();
    return nullptr;
  }

  TForm& FForm;
  TQtWindow* FWindow;                   // owned; deleting it deletes the controls' widgets
  std::vector<TQtControlPeer*> FPeers;  // owned by their controls, which outlive this peer
  TLayoutScale FScale;
  QMargins FFrame;
};

void TQtControlPeer::EnabledChanged() {
  if (!FControl.Enabled() && FWidget->hasFocus()) FForm.MoveFocusFrom(*this);
  FWidget->setEnabled(FControl.Enabled());
}

void TQtControlPeer::TextChanged() {
  const QString text = Q(FControl.TextToShow());
  switch (FControl.Kind()) {
    case TControlKind::Button:
      static_cast<QPushButton*>(FWidget)->setText(text);
      break;
    case TControlKind::Edit:
      static_cast<QLineEdit*>(FWidget)->setText(text);
      return;  // an edit scrolls its text
    case TControlKind::Label:
      static_cast<QLabel*>(FWidget)->setText(text);
      break;
    case TControlKind::Plot:
      static_cast<TQtPlotWidget*>(FWidget)->Caption = text;
      FWidget->setAccessibleName(text);
      FWidget->update();
      return;  // its caption is cut short, never widens the layout
  }
  FForm.TextChanged(*this);
}

void TQtControlPeer::StyleChanged() {
  if (FControl.Kind() != TControlKind::Label) return;
  QPalette palette = FWidget->parentWidget() ? FWidget->parentWidget()->palette() : QPalette();
  if (static_cast<const TLabel&>(FControl).Warning())
    palette.setColor(QPalette::WindowText, Rgb(WarningColor));
  FWidget->setPalette(palette);
}

// Read from the widget itself: typed, pasted, or set through the accessibility interface, the
// text on the screen is the one the program uses.
std::string TQtControlPeer::ShownText() const {
  QString text;
  switch (FControl.Kind()) {
    case TControlKind::Button:
      text = static_cast<const QPushButton*>(FWidget)->text();
      break;
    case TControlKind::Edit:
      text = static_cast<const QLineEdit*>(FWidget)->text();
      break;
    case TControlKind::Label:
      text = static_cast<const QLabel*>(FWidget)->text();
      break;
    case TControlKind::Plot:
      text = static_cast<const TQtPlotWidget*>(FWidget)->Caption;
      break;
  }
  return text.toUtf8().toStdString();
}

// Message box flags and results, as the Windows API numbers them.
QMessageBox::Icon IconOf(unsigned flags) {
  switch (flags & 0xF0) {
    case 0x10:
      return QMessageBox::Critical;
    case 0x20:
      return QMessageBox::Question;
    case 0x30:
      return QMessageBox::Warning;
    case 0x40:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

struct TButtonSet {
  QMessageBox::StandardButtons Buttons;
  QMessageBox::StandardButton Escape;
};

TButtonSet ButtonsOf(unsigned flags) {
  using B = QMessageBox;
  switch (flags & 0x0F) {
    case 1:
      return {B::Ok | B::Cancel, B::Cancel};
    case 2:
      return {B::Abort | B::Retry | B::Ignore, B::NoButton};
    case 3:
      return {B::Yes | B::No | B::Cancel, B::Cancel};
    case 4:
      return {B::Yes | B::No, B::NoButton};
    case 5:
      return {B::Retry | B::Cancel, B::Cancel};
    default:
      return {B::Ok, B::Ok};
  }
}

int ResultOf(int button) {
  switch (button) {
    case QMessageBox::Cancel:
      return 2;
    case QMessageBox::Abort:
      return 3;
    case QMessageBox::Retry:
      return 4;
    case QMessageBox::Ignore:
      return 5;
    case QMessageBox::Yes:
      return 6;
    case QMessageBox::No:
      return 7;
    default:
      return IDOK;
  }
}

class TQtBackend : public TApplicationBackend {
 public:
  void Initialize(int& argc, char** argv) override {
    if (!QApplication::instance()) FApp = std::make_unique<QApplication>(argc, argv);
  }

  void CreatePeers(TForm& form) override {
    auto formPeer = std::make_unique<TQtFormPeer>(form);
    QWidget* parent = formPeer->Window();
    for (const auto& c : form.Controls()) {
      QWidget* w = nullptr;
      TControl* control = c.get();
      switch (control->Kind()) {
        case TControlKind::Button: {
          auto* b = new QPushButton(Q(static_cast<TButton*>(control)->Caption()), parent);
          QObject::connect(b, &QPushButton::clicked,
                           [control] { static_cast<TButton*>(control)->Click(); });
          w = b;
          break;
        }
        case TControlKind::Edit: {
          w = new QLineEdit(Q(static_cast<TEdit*>(control)->Text()), parent);
          break;
        }
        case TControlKind::Label: {
          auto* l = new QLabel(Q(static_cast<TLabel*>(control)->Caption()), parent);
          l->setWordWrap(static_cast<TLabel*>(control)->WordWrap);
          l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
          w = l;
          break;
        }
        case TControlKind::Plot: {
          auto* p = new TQtPlotWidget(*static_cast<TEnvelopePlot*>(control), parent);
          p->Caption = Q(static_cast<TEnvelopePlot*>(control)->Caption());
          // A screen reader says what the picture shows: its caption.
          p->setAccessibleName(p->Caption);
          p->setAccessibleDescription(QStringLiteral("the last saved block, its zero runs marked"));
          w = p;
          break;
        }
      }
      w->setObjectName(Q(control->Name()));
      w->setEnabled(control->Enabled());
      auto peer = std::make_unique<TQtControlPeer>(*formPeer, *control, w);
      formPeer->AddControl(peer.get());
      TQtControlPeer* raw = peer.get();
      control->AttachPeer(std::move(peer));
      raw->StyleChanged();
    }
    formPeer->Finish();
    if (!FMainWindow) FMainWindow = formPeer->Window();
    for (const auto& t : form.Timers()) t->AttachPeer(std::make_unique<TQtTimerPeer>(*t));
    form.AttachPeer(std::move(formPeer));
  }

  void Run(TForm& mainForm) override {
    mainForm.Peer()->Show();
    QApplication::exec();
  }

  void Terminate() override {
    if (QApplication::instance()) QApplication::quit();
  }

  // Application-modal: while it is open, the operator can reach no other window.
  int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override {
    const TButtonSet set = ButtonsOf(flags);
    QWidget* parent = FMainWindow && FMainWindow->isVisible() ? FMainWindow.data() : nullptr;
    QMessageBox box(IconOf(flags), Q(caption), Q(text), set.Buttons, parent);
    box.setWindowModality(Qt::ApplicationModal);
    if (set.Escape != QMessageBox::NoButton) box.setEscapeButton(set.Escape);
    return ResultOf(box.exec());
  }

 private:
  std::unique_ptr<QApplication> FApp;
  QPointer<QWidget> FMainWindow;
};

}  // namespace

std::unique_ptr<TApplicationBackend> CreateApplicationBackend() {
  return std::make_unique<TQtBackend>();
}

QWidget* QtWidgetOf(const TControl* control) {
  auto* peer = control ? dynamic_cast<TQtControlPeer*>(control->Peer()) : nullptr;
  return peer ? peer->Widget() : nullptr;
}

QWidget* QtWindowOf(const TForm* form) {
  auto* peer = form ? dynamic_cast<TQtFormPeer*>(form->Peer()) : nullptr;
  return peer ? peer->Window() : nullptr;
}

QTimer* QtTimerOf(const TTimer* timer) {
  auto* peer = timer ? dynamic_cast<TQtTimerPeer*>(timer->Peer()) : nullptr;
  return peer ? peer->Timer() : nullptr;
}
