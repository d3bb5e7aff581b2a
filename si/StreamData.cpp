/*
 * Creates a stream entry with its descriptor list head and frees the entries chained after it
 * iteratively.
 */
#include "si/StreamData.h"

#include "si/SiChain.h"

CStreamData::CStreamData() : m_pDescriptors(std::make_unique<CDescriptorBase>()) {}

CStreamData::~CStreamData() { si::UnlinkChain(*this); }
