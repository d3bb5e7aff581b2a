// The record of one digital service: identifiers, elementary-stream PIDs, audio and AC-3
// tracks, names and the tuning block. The SI scan builds one per found service; the channel
// tree's digital and network items each own one, store it in the channel list file and hand its
// values to the graph the tuning gives them, to tune and to switch PIDs.
//
// Threads: the record has no lock. It is read and written on the GUI thread only; other threads
// post their changes there.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/archive/Archive.h"
#include "platform/core/Types.h"
#include "si/DVBParam.h"
#include "si/TypeAC3.h"
#include "si/TypeAudio.h"

class IFilterGraph;

class CBdaProgItem {
 public:
  enum ServiceType : DWORD {
    SERVICE_NONE = 0,
    SERVICE_TV = 1,
    SERVICE_RADIO = 2,
    SERVICE_DATA = 3,
  };
  // Who uses the record: the SI scan, a receiver card (digital item), a network stream, a
  // played transport-stream file (the service a play item picks, see PLAY_PIDS). The values
  // are those of the graph types the records hand their changes to.
  static constexpr int DEVICE_KIND_SCAN = 0;
  static constexpr int DEVICE_KIND_CARD = 1;
  static constexpr int DEVICE_KIND_NETWORK = 4;
  static constexpr int DEVICE_KIND_PLAY = 8;
  // Network types; 0 is unset (also network streams).
  static constexpr DWORD NETWORK_NONE = 0;
  static constexpr DWORD NETWORK_DVB_S = 1;
  static constexpr DWORD NETWORK_DVB_C = 2;
  static constexpr DWORD NETWORK_DVB_T = 3;

  explicit CBdaProgItem(int deviceKind = DEVICE_KIND_SCAN, DWORD networkType = NETWORK_NONE);
  ~CBdaProgItem();
  // Records are copied with Copy only, which keeps deep copies explicit.
  CBdaProgItem(const CBdaProgItem&) = delete;
  CBdaProgItem& operator=(const CBdaProgItem&) = delete;

  // Deletes every track and empties all seven lists.
  void ClearLists();
  // Deep copy of everything, the device kind included; the old lists are dropped first.
  CBdaProgItem& Copy(const CBdaProgItem& source);

  // Stores or loads the record in its archive form. Loading replaces every stored field; a
  // failed load (the archive ends early, or a count or length runs past its end) leaves the
  // record as it was, traces, and returns FALSE. The device kind is never stored.
  BOOL Serialize(platform::Archive& ar);

  // The service key of the record (GenerateServiceKey of original network id, transport stream
  // id, service id, 0, orbital position; ids 0 for network type 0, orbital position 0 but for
  // DVB-S).
  std::string GenerateKey() const;

  // The graph given is the one the tuning made for the service (the current slot's); the record
  // hands its values down to it when it is the graph of the record's device kind: the digital
  // graph for a card record, the network graph for a network stream, the play graph for a played
  // file (PIDs only). A graph of another type is traced and counts as none.
  //
  // Takes the tuning block and retunes the graph. TRUE when the graph took it, whatever it
  // answers (a failure is traced); FALSE without a graph of the kind and for the other device
  // kinds. The block is kept in any case.
  BOOL ChangeParameters(IFilterGraph* graph, const DVBParam* block);
  // Takes the five PIDs (-1 keeps a PID; one that is not a PID of 0..0x1FFF becomes 0) and hands
  // service id, PMT PID, video, H.264, audio, AC-3 and useDolby, and the teletext PID, to a
  // digital or network graph; a played file hands service id (program number), PMT, video,
  // H.264 and audio PID to a play graph. TRUE when the graph took them, whatever it answers (a
  // failure is traced); FALSE without a graph of the kind and for any other device kind. The
  // PIDs are kept in any case.
  BOOL ChangePIDs(IFilterGraph* graph, LONG video, LONG h264, LONG teletext, LONG audio, LONG ac3,
                  LONG useDolby);

  void SetNetworkType(DWORD networkType) { m_nNetworkType = networkType; }
  DWORD GetNetworkType() const { return m_nNetworkType; }
  void SetDeviceKind(int deviceKind) { m_iDeviceKind = deviceKind; }
  int GetDeviceKind() const { return m_iDeviceKind; }

  // Tuning block readers; what they answer depends on the network type.
  LONG GetFrequency() const;           // kHz
  LONG GetSymbolRate() const;          // symbols/s
  int IsSpectralInverted() const;      // 1 or 0
  LONG GetPolarisation() const;        // -1 but for DVB-S
  int IsPolarisationVertical() const;  // 0 for H and L, 1 otherwise; -1 but for DVB-S
  LONG GetExtraParam() const;          // network id
  LONG GetONID() const;
  LONG GetTSID() const;
  LONG GetOrbitalPos() const;

  // Fields in their stored order; other code reads and writes them directly.
  ServiceType m_eServiceType = SERVICE_NONE;
  WORD m_wServiceID = 0;
  WORD m_wPMTPID = 0;
  WORD m_wBouquetID = 0;
  WORD m_wVideoPID = 0;  // first MPEG-1/2 video stream
  WORD m_wH264PID = 0;   // first H.264 video stream
  WORD m_wAudioPID = 0;  // first MPEG audio stream
  WORD m_wAC3PID = 0;    // first AC-3 stream
  WORD m_wTeletextPID = 0;
  WORD m_wDSMCCPID = 0;     // first DSM-CC stream (MHEG-5)
  WORD m_wMHPPID = 0;       // stream with data broadcast id 0x00F0
  WORD m_wSparePID = 0;     // never set; kept, copied and stored
  WORD m_wSubtitlePID = 0;  // first DVB subtitle stream
  std::vector<DWORD> m_pVideoPIDs;
  std::vector<DWORD> m_pTeletextPIDs;
  std::vector<DWORD> m_pDSMCCPIDs;
  std::vector<DWORD> m_pSparePIDs;  // never filled; kept, copied and stored
  std::vector<DWORD> m_pSubtitlePIDs;
  // In PMT order. An entry may be empty (null): it is skipped when copied and stored.
  std::vector<std::unique_ptr<CTypeAudio>> m_pAudioTracks;
  std::vector<std::unique_ptr<CTypeAC3>> m_pAC3Tracks;
  DWORD m_dwScrambled = 0;  // 1 when the SDT marks the service scrambled
  // UTF-8.
  std::string m_strServiceName;
  std::string m_strProviderName;
  std::string m_strBouquetName;
  std::string m_strFourthName;  // never set by the system; kept, copied and stored
  DVBParam m_DVBParam{};

 private:
  bool ExchangeHead(platform::Archive& ar);
  bool StoreLists(platform::Archive& ar) const;
  bool LoadLists(platform::Archive& ar);
  bool ExchangeTail(platform::Archive& ar);
  // The graph when it is the one of the device kind, else null (traced for another type).
  IFilterGraph* GraphOfKind(IFilterGraph* graph) const;
  // Network types 1 to 3, whose tuning blocks carry ids and transponder values.
  bool HasDVBNetworkType() const;

  DWORD m_nNetworkType;
  int m_iDeviceKind;
};
