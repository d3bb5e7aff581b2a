// The open-file dialog of the play graph.
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QTimer>

#include <filesystem>
#include <vector>

#include "foundation/Trace.h"
#include "graph/PlayGraph.h"
#include "seams/MainFrameApi.h"
#include "settings/BDASettings.h"
#include "settings/ParamDevice.h"
#include "settings/ProgramServices.h"

namespace {

// What each choice shows, and the patterns it lets through. The video choice, shown first, has
// the transport streams too: the program records them and plays them back.
struct MediaFilter {
  const char* text;
  std::vector<const char*> patterns;
};
const MediaFilter kMediaFilters[] = {
    {"Video Files (*.avi; *.qt; *.mov; *.mpg; *.mpeg; *.m1v; *.ts)",
     {"*.avi", "*.qt", "*.mov", "*.mpg", "*.mpeg", "*.m1v", "*.ts"}},
    {"Audio files (*.wav; *.mpa; *.mp2; *.mp3; *.au; *.aif; *.aiff; *.snd)",
     {"*.wav", "*.mpa", "*.mp2", "*.mp3", "*.au", "*.aif", "*.aiff", "*.snd"}},
    {"MIDI Files (*.mid, *.midi, *.rmi)", {"*.mid", "*.midi", "*.rmi"}},
    {"Image Files (*.jpg, *.bmp, *.gif, *.tga)", {"*.jpg", "*.bmp", "*.gif", "*.tga"}},
    {"All Files (*.*)", {"*"}},
};
// The receiver record holds the path with its terminating zero; a longer one would be cut and
// name another file.
constexpr size_t kPathBuffer = CParamDevice::PATH_SIZE;

// Filters the listed files by the patterns of the chosen filter. The dialog's own filtering
// would read the texts' "; " and ", " as parts of the patterns and hide every file.
class MediaFilterProxy : public QSortFilterProxyModel {
 public:
  void Choose(const QString& text) {
    m_patterns.clear();
    for (const MediaFilter& f : kMediaFilters)
      if (text == QString::fromUtf8(f.text))
        for (const char* p : f.patterns)
          m_patterns.push_back(QRegularExpression::fromWildcard(
              QString::fromUtf8(p), Qt::CaseInsensitive, QRegularExpression::UnanchoredWildcardConversion));
    invalidateFilter();
  }

 protected:
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
    auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
    if (!files) return true;
    const QModelIndex index = files->index(row, 0, parent);
    if (files->isDir(index)) return true;
    const QString name = files->fileName(index);
    for (const QRegularExpression& pattern : m_patterns)
      if (pattern.match(name).hasMatch()) return true;
    return false;
  }

 private:
  std::vector<QRegularExpression> m_patterns;
};

QString g_lastFolder;  // where the dialog was left; empty before the first call of the run

}  // namespace

BOOL ChooseMediaFile(CProgramServices& services, std::string& path) {
  IMainFrame* frame = services.GetMainWnd();
  QFileDialog dialog(frame ? frame->GetFrameWindow() : nullptr, "Open Media File...");
  dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::ReadOnly);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  QStringList texts;
  for (const MediaFilter& f : kMediaFilters) texts << QString::fromUtf8(f.text);
  auto* proxy = new MediaFilterProxy;  // the dialog owns it
  dialog.setProxyModel(proxy);
  dialog.setNameFilters(texts);
  auto* files = dialog.findChild<QFileSystemModel*>();
  auto* types = dialog.findChild<QComboBox*>("fileTypeCombo");
  auto choose = [proxy, files](const QString& text) {
    proxy->Choose(text);
    // After the dialog has given the model its own reading of the filter.
    if (files) QTimer::singleShot(0, files, [files] { files->setNameFilters({}); });
  };
  if (types) QObject::connect(types, &QComboBox::currentTextChanged, &dialog, choose);
  choose(texts.front());
  if (g_lastFolder.isEmpty() && glbSettings)
    g_lastFolder = QString::fromStdString(glbSettings->PlayDirectory);
  if (!g_lastFolder.isEmpty()) dialog.setDirectory(g_lastFolder);
  const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
  g_lastFolder = dialog.directory().absolutePath();
  if (!chosen) return FALSE;
  const std::string file = dialog.selectedFiles().front().toStdString();
  if (file.size() >= kPathBuffer) {
    TraceErr("ChooseMediaFile: the path is too long: %s", file.c_str());
    return FALSE;
  }
  path = file;
  if (glbSettings) glbSettings->PlayDirectory = std::filesystem::path(file).parent_path().string();
  return TRUE;
}
