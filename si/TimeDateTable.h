// The time and date table (table_id 0x70): the UTC time of the stream, one section.
#pragma once

#include <array>

#include "si/TableBase.h"

class CTimeDateTable : public CTableBase {
 public:
  void parseTable() override;

  // 16-bit MJD and 6 BCD digits of UTC, as sent; zero unless section 0 held exactly 5 bytes.
  std::array<BYTE, 5> m_pUTCTime{};

 protected:
  void appendText(std::string& out) const override;
};

// The UTC time line of the TDT and TOT text: "    UTC-Time:       \t\t0x" and the five bytes.
void AppendUTCTime(std::string& out, const std::array<BYTE, 5>& time);
