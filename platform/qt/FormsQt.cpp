// The Qt 6 Widgets backend of the window classes. Every Qt type stays in this file.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "Forms.h"

namespace {

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

class TQtControlPeer : public TControlPeer {
 public:
  TQtControlPeer(TControl& control, QWidget* widget) : FControl(control), FWidget(widget) {}
  void EnabledChanged() override { FWidget->setEnabled(FControl.Enabled()); }
  void TextChanged() override {
    switch (FControl.Kind()) {
      case TControlKind::Button:
        static_cast<QPushButton*>(FWidget)->setText(Q(static_cast<TButton&>(FControl).Caption()));
        break;
      case TControlKind::Edit:
        static_cast<QLineEdit*>(FWidget)->setText(Q(static_cast<TEdit&>(FControl).Text()));
        break;
      case TControlKind::Label:
        static_cast<QLabel*>(FWidget)->setText(Q(static_cast<TLabel&>(FControl).Caption()));
        break;
    }
  }

 private:
  TControl& FControl;
  QWidget* FWidget;
};

class TQtTimerPeer : public TTimerPeer {
 public:
  explicit TQtTimerPeer(TTimer& timer) : FTimer(timer) {
    QObject::connect(&FQTimer, &QTimer::timeout, [this] { FTimer.Tick(); });
    StateChanged();
  }
  void StateChanged() override {
    FQTimer.setInterval(static_cast<int>(FTimer.Interval()));
    if (FTimer.Enabled())
      FQTimer.start();
    else
      FQTimer.stop();
  }

 private:
  TTimer& FTimer;
  QTimer FQTimer;
};

class TQtFormPeer : public TFormPeer {
 public:
  explicit TQtFormPeer(TForm& form) : FWidget(new QWidget) {
    FWidget->setWindowTitle(Q(form.Caption));
    FWidget->move(form.Left, form.Top);
    FWidget->resize(form.Width, form.Height);
  }
  ~TQtFormPeer() override { delete FWidget; }
  void Show() override { FWidget->show(); }
  void Close() override { FWidget->close(); }
  QWidget* Widget() const { return FWidget; }

 private:
  QWidget* FWidget;
};

class TQtBackend : public TApplicationBackend {
 public:
  void Initialize(int& argc, char** argv) override {
    if (!QApplication::instance()) FApp = std::make_unique<QApplication>(argc, argv);
  }

  void CreatePeers(TForm& form) override {
    auto peer = std::make_unique<TQtFormPeer>(form);
    QWidget* parent = peer->Widget();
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
          auto* e = new QLineEdit(Q(static_cast<TEdit*>(control)->Text()), parent);
          QObject::connect(e, &QLineEdit::textEdited, [control](const QString& t) {
            control->PeerTextEdited(t.toUtf8().toStdString());
          });
          w = e;
          break;
        }
        case TControlKind::Label:
          w = new QLabel(Q(static_cast<TLabel*>(control)->Caption()), parent);
          break;
      }
      w->setObjectName(Q(control->Name()));
      w->setGeometry(control->Left, control->Top, control->Width, control->Height);
      w->setEnabled(control->Enabled());
      control->AttachPeer(std::make_unique<TQtControlPeer>(*control, w));
    }
    for (const auto& t : form.Timers()) t->AttachPeer(std::make_unique<TQtTimerPeer>(*t));
    form.AttachPeer(std::move(peer));
  }

  void Run(TForm& mainForm) override {
    mainForm.Peer()->Show();
    QApplication::exec();
  }

  void Terminate() override {
    if (QApplication::instance()) QApplication::quit();
  }

  int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override {
    QMessageBox box((flags & 0xF0) == MB_ICONERROR ? QMessageBox::Critical
                                                   : QMessageBox::Information,
                    Q(caption), Q(text), QMessageBox::Ok);
    box.exec();
    return IDOK;
  }

 private:
  std::unique_ptr<QApplication> FApp;
};

}  // namespace

std::unique_ptr<TApplicationBackend> CreateApplicationBackend() {
  return std::make_unique<TQtBackend>();
}
