// The open-file dialog of the play graph, driven as a user would: the filters, the start
// folder, the choice and the folder remembered for the next run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "graph/PlayGraph.h"
#include "settings/BDASettings.h"
#include "tests/common/TraceCapture.h"
#include "tests/graph/GraphTestSupport.h"

namespace graph_test {
namespace {

namespace fs = std::filesystem;

using ChooseMediaFileTest = GraphTest;

// Runs the work on the file dialog once it is open and shown.
void WhenDialogOpen(std::function<void(QFileDialog*)> work) {
  QTimer::singleShot(20, [work] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog && dialog->isVisible())
      work(dialog);
    else
      WhenDialogOpen(work);
  });
}

// The files the dialog lists in its folder now.
std::set<std::string> ListedFiles(QFileDialog* dialog) {
  std::set<std::string> names;
  auto* view = dialog->findChild<QListView*>("listView");
  if (!view || !view->model()) return names;
  const QModelIndex root = view->rootIndex();
  for (int row = 0; row < view->model()->rowCount(root); ++row)
    names.insert(view->model()->index(row, 0, root).data().toString().toStdString());
  return names;
}

TEST_F(ChooseMediaFileTest, FiltersByKindStartsInThePlayFolderAndRemembersTheChoice) {
  const fs::path folder = fs::path(std::getenv("LUMIVOX_ROOT")) / "media";
  fs::create_directories(folder);
  for (const char* name : {"film.mpg", "news.ts", "song.MP3", "notes.txt"})
    std::ofstream(folder / name) << "x";
  glbSettings->PlayDirectory = folder.string();

  std::string title, startFolder;
  std::set<std::string> video, audio, all;
  QStringList filters;
  WhenDialogOpen([&](QFileDialog* dialog) {
    title = dialog->windowTitle().toStdString();
    startFolder = dialog->directory().absolutePath().toStdString();
    filters = dialog->nameFilters();
    EXPECT_TRUE(WaitUntil([&] { return ListedFiles(dialog).size() == 2; }));
    video = ListedFiles(dialog);
    dialog->selectNameFilter(filters.at(1));
    EXPECT_TRUE(WaitUntil([&] { return ListedFiles(dialog).count("song.MP3") == 1; }));
    audio = ListedFiles(dialog);
    dialog->selectNameFilter(filters.at(4));
    EXPECT_TRUE(WaitUntil([&] { return ListedFiles(dialog).size() == 4; }));
    all = ListedFiles(dialog);
    // The user types the name and presses Open.
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    if (name) name->setText("film.mpg");
    QMetaObject::invokeMethod(dialog, "accept");
    if (dialog->isVisible()) {
      ADD_FAILURE() << "the dialog did not take the file";
      dialog->reject();
    }
  });
  std::string path;
  ASSERT_TRUE(ChooseMediaFile(glbSettings->ProgramServices(), path));
  EXPECT_EQ(path, (folder / "film.mpg").string());
  EXPECT_EQ(title, "Open Media File...");
  EXPECT_EQ(startFolder, folder.string());
  ASSERT_EQ(filters.size(), 5);
  EXPECT_EQ(filters.at(0).toStdString(),
            "Video Files (*.avi; *.qt; *.mov; *.mpg; *.mpeg; *.m1v; *.ts)");
  EXPECT_EQ(filters.at(4).toStdString(), "All Files (*.*)");
  // The recordings in transport-stream form are offered with the other videos.
  EXPECT_EQ(video, (std::set<std::string>{"film.mpg", "news.ts"}));
  EXPECT_EQ(audio, std::set<std::string>{"song.MP3"});
  EXPECT_EQ(all, (std::set<std::string>{"film.mpg", "news.ts", "notes.txt", "song.MP3"}));
  EXPECT_EQ(glbSettings->PlayDirectory, folder.string());

  // Cancelled: nothing chosen, nothing changed.
  glbSettings->PlayDirectory = "/elsewhere";
  WhenDialogOpen([](QFileDialog* dialog) { dialog->reject(); });
  path = "unchanged";
  EXPECT_FALSE(ChooseMediaFile(glbSettings->ProgramServices(), path));
  EXPECT_EQ(path, "unchanged");
  EXPECT_EQ(glbSettings->PlayDirectory, "/elsewhere");

  // A path the receiver record cannot hold whole is refused, not cut to another file's name.
  const fs::path deep = folder / std::string(200, 'd');
  fs::create_directories(deep);
  const fs::path longFile = deep / (std::string(60, 'f') + ".mpg");
  std::ofstream(longFile) << "x";
  ASSERT_GT(longFile.string().size(), 255u);
  WhenDialogOpen([&](QFileDialog* dialog) {
    if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit"))
      name->setText(QString::fromStdString(longFile.string()));
    QMetaObject::invokeMethod(dialog, "accept");
    if (dialog->isVisible()) {
      ADD_FAILURE() << "the dialog did not take the file";
      dialog->reject();
    }
  });
  testing_support::TraceCapture trace(2);
  EXPECT_FALSE(ChooseMediaFile(glbSettings->ProgramServices(), path));
  EXPECT_EQ(path, "unchanged");
  EXPECT_TRUE(trace.Contains("ChooseMediaFile: the path is too long"));
  EXPECT_EQ(glbSettings->PlayDirectory, "/elsewhere");
}

}  // namespace
}  // namespace graph_test
