// What the job dialog's files share.
#pragma once

#include <string>

#include "scheduler/TaskItem.h"
#include "scheduler/TaskSummary.h"
#include "seams/MainFrameApi.h"
#include "seams/NullSeams.h"

class QWidget;

// The guide-update pseudo channel: one program-wide item that the channel tree never holds.
// Its name is given each time the channel list is filled.
class CGuideUpdateChannel final : public CNullTreeItem {
 public:
  std::string GetName() const override { return m_strName; }
  std::string GetKey() const override { return kTaskEpgUpdateKey; }
  int GetEPGFavorite() const override { return 0; }
  void SetEPGFavorite(int) override {}

  std::string m_strName;
};
ITreeItem* GuideUpdateChannel();

// The bit of a weekday box: Monday 0 ... Sunday 6.
WORD WeekdayBit(int day);

// After a successful commit: the message that no scheduler service arms the jobs, when none
// does.
void ReportTaskSchedulerState(QWidget* parent);
// The message that a commit failed.
void ReportCommitFailure(QWidget* parent);
