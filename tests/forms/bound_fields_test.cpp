// Fields bound to the form's data model: two views of one value, commits,
// posts through endEdit and when the form closes.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "host/forms/form.h"
#include "host/messages/recording_messages.h"
#include "tests/forms/shown_form.h"
#include "tests/support/table_rows.h"
#include "tests/support/work_dir.h"

namespace {

using host::Event;
using host::EventInfo;
using host::Kind;
using host::ObjectSpec;

constexpr host::PageSpec kPage{
    .formName = "bound_probe",
    .pageName = "thePage",
    .width = 5130,
    .height = 1800,
    .dataModel = ":WORK:PROINI.DB",
};

constexpr ObjectSpec field(std::string_view name, int y, int maxLength = 0) {
  return {.name = name,
          .kind = Kind::LabeledField,
          .rect = {90, y, 4500, 400},
          .text = "Name:",
          .label = {90, y + 60, 1200, 240},
          .entry = {1400, y, 2700, 300},
          .maxLength = maxLength,
          .bind = "CurrentProject"};
}

constexpr ObjectSpec kLayout[] = {
    field("CurrentProject", 90),
    field("CurrentProject1", 540),
    {.name = "fFree",
     .kind = Kind::LabeledField,
     .rect = {90, 990, 4500, 400},
     .text = "Free:",
     .label = {90, 1050, 1200, 240},
     .entry = {1400, 990, 2700, 300}},
};

class BoundForm : public host::Form {
 public:
  BoundForm() : Form(kPage, kLayout) {
    for (std::string_view name : {"CurrentProject", "CurrentProject1"}) {
      on(name, Event::ChangeValue, [this](EventInfo& info) {
        changes << info.target().name() + "=" + info.target().value().toString();
      });
    }
  }
  QLineEdit* entry(std::string_view name) { return object(name).widget()->findChild<QLineEdit*>(); }
  void typeInto(std::string_view name, const QString& text) {
    QLineEdit* edit = entry(name);
    QTest::mouseClick(edit, Qt::LeftButton);
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }
  QStringList changes;
};

struct BoundFields : ::testing::Test {
  void SetUp() override {
    writeIniRow({{"CurrentProject", "Ledger"}});
    ASSERT_TRUE(showActive(form));
  }
  TempWorkDir work;
  BoundForm form;
};

TEST_F(BoundFields, ShowTheFirstRowWhenBuilt) {
  EXPECT_EQ(form.object("CurrentProject").value().toString(), "Ledger");
  EXPECT_EQ(form.entry("CurrentProject1")->text(), "Ledger");
  EXPECT_EQ(form.object("fFree").value().toString(), "");
}

TEST_F(BoundFields, ACommitInOneShowsInTheOther) {
  form.typeInto("CurrentProject", "Journal");
  EXPECT_EQ(form.entry("CurrentProject1")->text(), "Ledger") << "not yet committed";
  QTest::keyClick(form.entry("CurrentProject"), Qt::Key_Tab);
  EXPECT_EQ(form.changes, QStringList{"CurrentProject=Journal"});
  EXPECT_EQ(form.entry("CurrentProject1")->text(), "Journal");
  EXPECT_EQ(form.object("CurrentProject1").value().toString(), "Journal");
  EXPECT_EQ(storedCurrentProject(), "Ledger") << "the row is posted by endEdit or close";
}

TEST_F(BoundFields, EndEditCommitsTheValueBeingTypedAndPostsTheRow) {
  form.typeInto("CurrentProject1", "Journal");
  EXPECT_TRUE(form.endEdit());
  EXPECT_EQ(form.changes, QStringList{"CurrentProject1=Journal"});
  EXPECT_EQ(storedCurrentProject(), "Journal");
  EXPECT_EQ(form.entry("CurrentProject")->text(), "Journal");
}

TEST_F(BoundFields, CommittingTheSameValueAgainRaisesNothing) {
  form.typeInto("CurrentProject", "Ledger");
  EXPECT_TRUE(form.endEdit());
  EXPECT_TRUE(form.changes.isEmpty());
}

TEST_F(BoundFields, ClosingPostsACommittedChange) {
  form.typeInto("CurrentProject", "Journal");
  form.close();
  EXPECT_EQ(form.changes, QStringList{"CurrentProject=Journal"});
  EXPECT_EQ(storedCurrentProject(), "Journal");
}

TEST_F(BoundFields, ATooLongValueIsRefusedByThePostNotCut) {
  const QString tooLong(51, u'x');
  form.object("CurrentProject").setValue(tooLong);
  const host::Status posted = form.endEdit();
  EXPECT_FALSE(posted);
  EXPECT_EQ(posted.code(), host::Status::Code::TooLong) << posted.message().toStdString();
  EXPECT_EQ(storedCurrentProject(), "Ledger");
}

TEST_F(BoundFields, AFieldWithoutAWidthOfItsOwnHoldsWhatItsFieldHolds) {
  host::RecordingMessages recorded;
  form.entry("CurrentProject")->setText(QString(51, u'x'));
  EXPECT_FALSE(form.endEdit());
  EXPECT_EQ(recorded.texts("stop").size(), 1);
  EXPECT_TRUE(recorded.texts("stop").value(0).contains("holds at most 50 characters"))
      << recorded.texts("stop").value(0).toStdString();
  EXPECT_TRUE(form.changes.isEmpty());
  EXPECT_EQ(storedCurrentProject(), "Ledger");
}

TEST(BoundFieldsWithoutTable, AMissingDataModelLeavesTheFieldsEmpty) {
  TempWorkDir work(TempWorkDir::Contents::Empty);
  BoundForm form;
  ASSERT_TRUE(form.build());
  form.show();
  EXPECT_EQ(form.object("CurrentProject").value().toString(), "");
  form.object("CurrentProject").setValue("Journal");
  EXPECT_EQ(form.object("CurrentProject1").value().toString(), "Journal");
  EXPECT_TRUE(form.endEdit()) << "nothing to post";
}

}  // namespace
