// The window classes without a backend: the exception guard around handlers, events of disabled
// controls, and the order of form creation and destruction.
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
