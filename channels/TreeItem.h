// The items of the channel tree: every node carries one. An item knows its display name, its
// picture, its favourite mark and its key, stores itself in the channel list file, and plays
// itself on the graph the tuning gives it: the tuning asks the application once for a graph of
// the item's type in the current picture-in-picture slot and hands that graph down. Its dialogs
// reach the program through the program services of the tree it belongs to (or of the dialog
// that owns a working copy).
//
// Items are shared (std::shared_ptr) between the hidden tree, which holds every item, and the
// visible tree built from it, so an item lives while any node refers to it. GUI thread only.
#pragma once

#include <memory>
#include <string>

#include "channels/ItemDialogs.h"
#include "platform/archive/Archive.h"
#include "platform/core/Types.h"
#include "graph/FilterGraph.h"
#include "seams/MainFrameApi.h"

class CBdaProgItem;
class CProgramServices;

// Pictures of the tree's image list; they also decide the display filters.
enum TypeBMP : int {
  BMP_NONE = -1,
  BMP_DIGITAL_TV = 0,
  BMP_DIGITAL_RADIO = 1,
  BMP_DIGITAL_NEW = 2,  // a digital item as constructed, no kind yet
  BMP_ANALOG = 3,
  BMP_PASS = 4,  // no node of its own; passes every filter
  BMP_FOLDER = 5,
  BMP_INVALID = 6,
  BMP_PLAY_FILE = 7,
  BMP_VIDEO_INPUT = 8,
  BMP_NETWORK = 9,
  BMP_ROOT_DIGITAL = 10,
  BMP_ROOT_ANALOG = 11,
  BMP_ROOT_INPUT = 12,
  BMP_ROOT_NETWORK = 13,
  BMP_ROOT_PLAY = 14,
  BMP_UNUSED = 15,
  BMP_COUNT = 16,
};

inline bool IsRootPicture(int image) { return image >= BMP_ROOT_DIGITAL && image <= BMP_ROOT_PLAY; }

// Favourite ids: 1 none, 2 favourite without number, n >= 4 favourite number n - 3.
enum : int { FAVORITE_NONE = 1, FAVORITE_PLAIN = 2, FAVORITE_OWN = 3, FAVORITE_FIRST = 4 };

class CTreeItem : public ITreeItem {
 public:
  CTreeItem() = default;
  virtual ~CTreeItem() = default;
  CTreeItem(const CTreeItem&) = delete;
  CTreeItem& operator=(const CTreeItem&) = delete;

  // The list-file body; FALSE when the archive failed (a failed load leaves the item's fields
  // as far as they were read, the caller drops the item).
  virtual BOOL Serialize(platform::Archive& ar);
  BOOL IsH264() const override { return FALSE; }
  // Only digital (card) items carry a service record.
  CBdaProgItem* GetDigitalRecord() override { return nullptr; }
  int GetItemType() const override { return ITEM_NONE; }
  // The graph type the item needs.
  virtual int GetGraphType() const = 0;
  // Playing, in the tuning's order. PrepareSelection puts in place what the graph is made from
  // (the play item's file in the slot's receiver record); FALSE when the item cannot be played,
  // and then no graph is made. `current` is the slot's graph before (null: none). The tuning then
  // has the application give the slot a graph of GetGraphType with the channel record, and
  // SelChanged tunes the graph the slot holds afterwards (null: none) to the item: TRUE when it
  // was tuned. A graph of another type, or a folder, is not tuned.
  virtual BOOL PrepareSelection(const CFilterGraph* /*current*/) { return TRUE; }
  virtual BOOL SelChanged(CFilterGraph* graph) = 0;
  // A node that carries nothing to play.
  virtual BOOL IsFolder() const = 0;
  virtual int IsScrambled() const = 0;
  std::string GetKey() const override = 0;
  // The item's property dialog and its scan dialog (owned by `parent`, may be null).
  virtual void ItemDlg(QWidget* parent) = 0;
  virtual void SearchDlg(QWidget* parent) = 0;
  // Exact, case-sensitive comparison with the key; a null text gives FALSE.
  virtual BOOL IsEqualKey(const char* key) const;
  // Hands out the service record of digital and network items; see each kind for the result.
  virtual BOOL GetProgItem(CBdaProgItem** item) = 0;
  virtual int GetFavoriteID() const { return m_nFavoriteID; }

  BOOL IsFavorite() const { return m_nFavoriteID > FAVORITE_NONE; }
  BOOL HasFavoriteID(int id) const { return m_nFavoriteID == id; }
  void SetFavoriteID(int id) { m_nFavoriteID = id; }
  void SetExpandState(int state) { m_nExpandState = state; }
  int GetExpandState() const { return m_nExpandState; }
  void SetImage(int image) { m_nImage = image; }
  int GetImage() const { return m_nImage; }
  BOOL HasVideo() const override { return m_bHasVideo; }
  BOOL HasAudio() const { return m_bHasAudio; }
  void SetName(const char* name) { m_strName = name ? name : ""; }
  std::string GetName() const override { return m_strName; }
  const std::string& Name() const { return m_strName; }
  int GetEPGFavorite() const override { return m_bEPGFavorite ? 1 : 0; }
  void SetEPGFavorite(int flag) override { m_bEPGFavorite = flag != 0; }

  // The services the item's dialogs run with; the tree the item joins gives its own. Null until
  // then: the item opens no dialog and its dialog steps (the analog tuner's) find no graph.
  void SetServices(CProgramServices* services) { m_pServices = services; }

  // Takes over image, name, expand state and favourite id of another item.
  void Copy(const CTreeItem& other);
  // "%03i %s" of the favourite number and the name; id 3 stands for the item's own id. An id
  // below 4 gives the plain name and a trace.
  void GenerateFavoriteName(std::string& text, int id) const;

 protected:
  void SetMedia(BOOL video, BOOL audio) {
    m_bHasVideo = video;
    m_bHasAudio = audio;
  }
  // The graph of the current slot, or null (the dialogs' steps).
  CFilterGraph* CurrentSlotGraph() const;
  // The graph SelChanged was given when it has the item's type and the item is no folder; else
  // null (traced with `missing` when there is no graph at all).
  CFilterGraph* GraphToTune(CFilterGraph* graph, const char* missing) const;
  // Runs the installed dialog for the item with its services; FALSE when there is no dialog or
  // the item has no services.
  BOOL RunDialog(const ItemDialogs::Dialog& dialog, QWidget* parent);

  std::string m_strName;
  int m_nExpandState = 0;  // 0 never set, 1 collapsed, 2 expanded
  int m_nImage = BMP_NONE;
  int m_nFavoriteID = FAVORITE_NONE;
  BOOL m_bHasVideo = FALSE;
  BOOL m_bHasAudio = FALSE;
  bool m_bEPGFavorite = false;
  CProgramServices* m_pServices = nullptr;
};

// The service key of the five values (original network id, transport stream id, service id, a
// fourth value, orbital position).
std::string MakeServiceKey(DWORD onid, DWORD tsid, DWORD sid, DWORD fourth, DWORD orbitalPos);
