/*
 * Walks a transport stream packet by packet and hands each packet to the libdvbpsi handle of its
 * PID, if there is one. The rest happens in callbacks inside that push: the PAT callback adds PMT
 * handles, the SI PIDs attach a decoder when a new table turns up, and every callback frees the
 * table it was given. The callbacks reach the shared counts and the handle table through the
 * Decoder pointer passed at attach, so that object must stay in place while handles exist.
 */
#include "bench/si/ReferencePath.h"

#include <array>

#include <sys/types.h>

#include <cstdint>

extern "C" {
// dvbpsi.h, psi.h and descriptor.h first: the other headers use their types.
#include <dvbpsi/dvbpsi.h>
#include <dvbpsi/psi.h>
#include <dvbpsi/descriptor.h>
#include <dvbpsi/demux.h>
#include <dvbpsi/cat.h>
#include <dvbpsi/eit.h>
#include <dvbpsi/nit.h>
#include <dvbpsi/pat.h>
#include <dvbpsi/pmt.h>
#include <dvbpsi/sdt.h>
#include <dvbpsi/tot.h>
// Descriptor decoders.
#include <dvbpsi/dr_40.h>
#include <dvbpsi/dr_41.h>
#include <dvbpsi/dr_43.h>
#include <dvbpsi/dr_44.h>
#include <dvbpsi/dr_47.h>
#include <dvbpsi/dr_48.h>
#include <dvbpsi/dr_49.h>
#include <dvbpsi/dr_4a.h>
#include <dvbpsi/dr_4d.h>
#include <dvbpsi/dr_52.h>
#include <dvbpsi/dr_53.h>
#include <dvbpsi/dr_54.h>
#include <dvbpsi/dr_56.h>
#include <dvbpsi/dr_5a.h>
#include <dvbpsi/dr_66.h>
}

namespace si_bench {
namespace {

constexpr size_t kPacket = 188;

struct Decoder {
  // Indexed by PID: 13 bits give 0 to 8191, so a PID read from a packet header fits without a
  // range check. Null means that nothing listens there.
  std::array<dvbpsi_t*, 8192> handles{};
  ReferenceResult result;

  // The descriptors the SI library has a class for (and libdvbpsi a decoder).
  void Decode(dvbpsi_descriptor_t* d) {
    for (; d; d = d->p_next) {
      // Stays null for a tag outside the list and when the decoder refuses the descriptor; neither
      // is counted. The decoded form belongs to its descriptor and goes when the table is deleted,
      // so nothing is freed here.
      void* decoded = nullptr;
      switch (d->i_tag) {
        case 0x40: decoded = dvbpsi_DecodeNetworkNameDr(d); break;
        case 0x41: decoded = dvbpsi_DecodeServiceListDr(d); break;
        case 0x43: decoded = dvbpsi_DecodeSatDelivSysDr(d); break;
        case 0x44: decoded = dvbpsi_DecodeCableDelivSysDr(d); break;
        case 0x47: decoded = dvbpsi_DecodeBouquetNameDr(d); break;
        case 0x48: decoded = dvbpsi_DecodeServiceDr(d); break;
        case 0x49: decoded = dvbpsi_DecodeCountryAvailability(d); break;
        case 0x4A: decoded = dvbpsi_DecodeLinkageDr(d); break;
        case 0x4D: decoded = dvbpsi_DecodeShortEventDr(d); break;
        case 0x52: decoded = dvbpsi_DecodeStreamIdentifierDr(d); break;
        case 0x53: decoded = dvbpsi_DecodeCAIdentifierDr(d); break;
        case 0x54: decoded = dvbpsi_DecodeContentDr(d); break;
        case 0x56: decoded = dvbpsi_DecodeTeletextDr(d); break;
        case 0x5A: decoded = dvbpsi_DecodeTerrDelivSysDr(d); break;
        case 0x66: decoded = dvbpsi_DecodeDataBroadcastIdDr(d); break;
        default: break;
      }
      if (decoded) ++result.descriptors;
    }
  }

  static void OnPat(void* self, dvbpsi_pat_t* pat) {
    auto* d = static_cast<Decoder*>(self);
    ++d->result.tables;
    // Each program's PMT gets its decoder, as a receiver follows the PAT.
    for (dvbpsi_pat_program_t* p = pat->p_first_program; p; p = p->p_next) {
      // Program 0 names the network PID, not a PMT. A taken slot is left alone: a new PAT version
      // keeps the running PMT decoder, and a PMT PID that collides with a fixed one cannot replace
      // its handle, which the destructor's choice by PID relies on.
      if (p->i_number == 0 || d->handles[p->i_pid]) continue;
      dvbpsi_t* h = dvbpsi_new(nullptr, DVBPSI_MSG_NONE);
      if (dvbpsi_pmt_attach(h, p->i_number, &OnPmt, d)) {
        d->handles[p->i_pid] = h;
      } else {
        // The slot stays null, so the next decoded PAT tries this program again.
        dvbpsi_delete(h);
      }
    }
    dvbpsi_pat_delete(pat);
  }
  static void OnPmt(void* self, dvbpsi_pmt_t* pmt) {
    auto* d = static_cast<Decoder*>(self);
    ++d->result.pmts;
    d->Decode(pmt->p_first_descriptor);
    for (dvbpsi_pmt_es_t* es = pmt->p_first_es; es; es = es->p_next) d->Decode(es->p_first_descriptor);
    dvbpsi_pmt_delete(pmt);
  }
  static void OnCat(void* self, dvbpsi_cat_t* cat) {
    auto* d = static_cast<Decoder*>(self);
    ++d->result.tables;
    d->Decode(cat->p_first_descriptor);
    dvbpsi_cat_delete(cat);
  }
  static void OnNit(void* self, dvbpsi_nit_t* nit) {
    auto* d = static_cast<Decoder*>(self);
    ++d->result.tables;
    d->Decode(nit->p_first_descriptor);
    for (dvbpsi_nit_ts_t* ts = nit->p_first_ts; ts; ts = ts->p_next) d->Decode(ts->p_first_descriptor);
    dvbpsi_nit_delete(nit);
  }
  static void OnSdt(void* self, dvbpsi_sdt_t* sdt) {
    auto* d = static_cast<Decoder*>(self);
    ++d->result.tables;
    for (dvbpsi_sdt_service_t* s = sdt->p_first_service; s; s = s->p_next)
      d->Decode(s->p_first_descriptor);
    dvbpsi_sdt_delete(sdt);
  }
  static void OnEit(void* self, dvbpsi_eit_t* eit) {
    auto* d = static_cast<Decoder*>(self);
    ++d->result.tables;
    for (dvbpsi_eit_event_t* e = eit->p_first_event; e; e = e->p_next)
      d->Decode(e->p_first_descriptor);
    dvbpsi_eit_delete(eit);
  }
  static void OnTot(void* self, dvbpsi_tot_t* tot) {
    // Serves both 0x70 and 0x73. A TDT has no descriptors, so only a TOT adds to the counts here.
    static_cast<Decoder*>(self)->Decode(tot->p_first_descriptor);
    dvbpsi_tot_delete(tot);
  }

  // The SI PIDs carry several tables: the demux attaches a decoder per table id and extension.
  static void OnNewSubtable(dvbpsi_t* h, uint8_t tableId, uint16_t extension, void* self) {
    if (tableId == 0x40 || tableId == 0x41) {
      dvbpsi_nit_attach(h, tableId, extension, &OnNit, self);
    } else if (tableId == 0x42 || tableId == 0x46) {
      dvbpsi_sdt_attach(h, tableId, extension, &OnSdt, self);
    } else if (tableId >= 0x4E && tableId <= 0x6F) {
      // One range for present/following (0x4E, 0x4F) and schedule (0x50 to 0x6F), since they share
      // one section layout.
      dvbpsi_eit_attach(h, tableId, extension, &OnEit, self);
    } else if (tableId == 0x70 || tableId == 0x73) {
      dvbpsi_tot_attach(h, tableId, extension, &OnTot, self);
    }
  }

  // Only the PIDs fixed by the standard get a handle here. PMT PIDs are unknown until OnPat has
  // run, so PMT packets ahead of the first PAT are skipped.
  Decoder() {
    handles[0x00] = dvbpsi_new(nullptr, DVBPSI_MSG_NONE);
    dvbpsi_pat_attach(handles[0x00], &OnPat, this);
    handles[0x01] = dvbpsi_new(nullptr, DVBPSI_MSG_NONE);
    dvbpsi_cat_attach(handles[0x01], &OnCat, this);
    for (uint16_t pid : {0x10, 0x11, 0x12, 0x14}) {
      handles[pid] = dvbpsi_new(nullptr, DVBPSI_MSG_NONE);
      dvbpsi_AttachDemux(handles[pid], &OnNewSubtable, this);
    }
  }
  // Detach must come before delete and match the attach, as it releases the decoder behind the
  // handle. The kind is not stored but told by the PID: what is not a fixed PID came from OnPat. A
  // PID added to the constructor needs its branch here too.
  ~Decoder() {
    for (size_t pid = 0; pid < handles.size(); ++pid) {
      dvbpsi_t* h = handles[pid];
      if (!h) continue;
      if (pid == 0x00) {
        dvbpsi_pat_detach(h);
      } else if (pid == 0x01) {
        dvbpsi_cat_detach(h);
      } else if (pid == 0x10 || pid == 0x11 || pid == 0x12 || pid == 0x14) {
        dvbpsi_DetachDemux(h);
      } else {
        dvbpsi_pmt_detach(h);
      }
      dvbpsi_delete(h);
    }
  }
};

}  // namespace

ReferenceResult RunReference(const uint8_t* data, size_t size) {
  Decoder decoder;
  // Steps from the first byte in whole packets: a shorter tail is ignored, and a packet without
  // the sync byte is skipped with no search for a new alignment.
  for (size_t at = 0; at + kPacket <= size; at += kPacket) {
    uint8_t* packet = const_cast<uint8_t*>(data + at);  // libdvbpsi does not write to it
    if (packet[0] != 0x47) continue;
    // The low five bits of the second byte are the top of the PID: 0x42 0x01 gives 0x02 << 8 |
    // 0x01 = 0x0201.
    uint16_t pid = static_cast<uint16_t>((packet[1] & 0x1F) << 8 | packet[2]);
    if (dvbpsi_t* h = decoder.handles[pid]) dvbpsi_packet_push(h, packet);
  }
  // The callbacks ran within the pushes, so the counts are final; they are copied out before the
  // Decoder goes.
  return decoder.result;
}

}  // namespace si_bench
