// The window classes without a backend: the exception guard around handlers, events of disabled
// controls, the order of form creation and destruction, and what a plot tells its peer.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Forms.h"

namespace {

struct TBox {
  std::string text, caption;
  unsigned flags;
};

class FormsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application->SetMessageBoxHook(
        [this](const std::string& text, const std::string& caption, unsigned flags) {
          Boxes.push_back({text, caption, flags});
          return IDOK;
        });
  }
  void TearDown() override {
    Application->DestroyForms();
    Application->SetMessageBoxHook(nullptr);
  }
  std::vector<TBox> Boxes;
};

class TTestForm : public TForm {
 public:
  TTestForm() {
    Button = AddButton("btn", 0, 0, 81, 25, 0, "Go");
    Timer = AddTimer("tmr");
  }
  TButton* Button;
  TTimer* Timer;
};

TEST_F(FormsTest, AnExceptionLeavingAHandlerIsReportedOnceAndGoesNoFurther) {
  struct TCase {
    const char* name;
    std::function<void()> handler;
    std::string text;
  };
  const std::vector<TCase> cases = {
      {"message gets a full stop", [] { throw std::runtime_error("Cannot open file"); },
       "Cannot open file."},
      {"full stop not doubled", [] { throw std::runtime_error("Done."); }, "Done."},
      {"not a std::exception", [] { throw 42; }, "Unknown error."},
  };
  TTestForm* form = nullptr;
  Application->CreateForm<TTestForm>(form);
  for (const TCase& row : cases) {
    SCOPED_TRACE(row.name);
    Boxes.clear();
    form->Button->OnClick = [&](TObject*) { row.handler(); };
    EXPECT_NO_THROW(form->Button->Click());
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].text, row.text);
    EXPECT_EQ(Boxes[0].caption, Application->Title);
    EXPECT_EQ(Boxes[0].flags, MB_OK | MB_ICONERROR);
  }
}

TEST_F(FormsTest, DisabledButtonsAndTimersRaiseNoEvents) {
  TTestForm* form = nullptr;
  Application->CreateForm<TTestForm>(form);
  int clicks = 0, ticks = 0;
  form->Button->OnClick = [&](TObject* sender) {
    EXPECT_EQ(sender, form->Button);
    ++clicks;
  };
  form->Timer->OnTimer = [&](TObject* sender) {
    EXPECT_EQ(sender, form->Timer);
    ++ticks;
  };
  form->Button->SetEnabled(false);
  form->Timer->SetEnabled(false);
  form->Button->Click();
  form->Timer->Tick();
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(ticks, 0);
  form->Button->SetEnabled(true);
  form->Timer->SetEnabled(true);
  form->Button->Click();
  form->Timer->Tick();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(ticks, 1);
}

// A peer that counts what its control tells it.
class TCountingPeer : public TControlPeer {
 public:
  void EnabledChanged() override {}
  void TextChanged() override { ++Texts; }
  std::string ShownText() const override { return Shown; }
  void DataChanged() override { ++Data; }
  int Texts = 0, Data = 0;
  std::string Shown = "shown";
};

// A plot keeps its data whatever the backend (the headless one shows nothing), and tells its peer
// of new data only when it differs, so that a backend paints only then.
TEST_F(FormsTest, APlotKeepsItsDataAndTellsItsPeerOnlyOfAChange) {
  TTestForm* form = nullptr;
  Application->CreateForm<TTestForm>(form);
  TEnvelopePlot* plot = form->AddPlot("plot", 0, 0, 257, 70, "No block saved yet");
  EXPECT_EQ(plot->Kind(), TControlKind::Plot);
  EXPECT_EQ(plot->TabOrder, -1);
  EXPECT_EQ(plot->Caption(), "No block saved yet");
  EXPECT_EQ(plot->Data(), TPlotData{});
  EXPECT_EQ(form->FindControl("plot"), plot);

  auto peer = std::make_unique<TCountingPeer>();
  TCountingPeer* seen = peer.get();
  plot->AttachPeer(std::move(peer));
  const TPlotData data{8, {{-1, 2}, {0, 5}}, -1, 5, {{3, 2}}};
  plot->SetData(data);
  EXPECT_EQ(plot->Data(), data);
  EXPECT_EQ(seen->Data, 1);
  plot->SetData(data);
  EXPECT_EQ(seen->Data, 1);
  TPlotData moved = data;
  moved.Marks[0].Position = 4;
  plot->SetData(moved);
  EXPECT_EQ(seen->Data, 2);
  plot->SetData(TPlotData{});
  EXPECT_EQ(seen->Data, 3);
  EXPECT_EQ(plot->Data(), TPlotData{});

  // Its caption is the text its peer shows.
  plot->SetCaption("20240305140709123.dat: 3 zeros in 1 run");
  EXPECT_EQ(seen->Texts, 1);
  EXPECT_EQ(plot->Caption(), "shown");
}

// Forms that log their OnCreate and OnDestroy, and what their reference held during OnCreate.
std::vector<std::string> gEvents;
class TFirstForm : public TForm {
 public:
  TFirstForm();
};
class TSecondForm : public TForm {
 public:
  TSecondForm() {
    OnDestroy = [](TObject*) { gEvents.push_back("second destroyed"); };
  }
};
TFirstForm* gFirst = nullptr;
TFirstForm::TFirstForm() {
  OnCreate = [this](TObject*) {
    gEvents.push_back(gFirst == this ? "first created, reference set" : "first created");
    throw std::runtime_error("OnCreate failed");
  };
  OnDestroy = [](TObject*) { gEvents.push_back("first destroyed"); };
}

TEST_F(FormsTest, FormsAreCreatedReferenceFirstAndDestroyedLastMadeFirstOnce) {
  gEvents.clear();
  Application->CreateForm<TFirstForm>(gFirst);
  TSecondForm* second = nullptr;
  Application->CreateForm<TSecondForm>(second);
  EXPECT_EQ(Application->MainForm(), gFirst);
  ASSERT_EQ(Boxes.size(), 1u);  // the failed OnCreate, reported by the guard
  EXPECT_EQ(Boxes[0].text, "OnCreate failed.");

  gFirst->DoDestroy();  // destroyed early: DestroyForms must not run its OnDestroy again
  Application->DestroyForms();
  EXPECT_EQ(gEvents, (std::vector<std::string>{"first created, reference set", "first destroyed",
                                               "second destroyed"}));
  EXPECT_EQ(Application->MainForm(), nullptr);
}

}  // namespace
