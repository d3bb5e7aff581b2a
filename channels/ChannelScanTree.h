// What the scans change in the channel tree: the found services merged under their provider
// nodes, the found analog channels under the analog root, and the old channels deleted. A node
// whose key is found again keeps its item, which takes the new values in place, so the visible
// tree, the current and previous marks and the user's favourites stay with it.
//
// GUI thread only.
#pragma once

#include "channels/ChannelScan.h"

class CChannelTree;
class CProgramServices;

// Merges the records of one transponder (tuned with `block`) into the hidden digital tree and
// returns how many were merged (TV and radio services only).
int AddScanResults(CChannelTree& tree, const ScanRecords& records, const DVBParam& block,
                   DWORD networkType);
// Deletes every channel below the digital roots of both trees.
void DeleteAllDigital(CChannelTree& tree);
// Deletes every channel below the analog roots of both trees.
void DeleteAllAnalog(CChannelTree& tree);
// Puts the analog channel (named "IDS_ANALOG_PROG" with its number) under the hidden analog
// root: an existing node of its key takes the new values. FALSE when it could not be inserted.
BOOL MergeAnalogChannel(CChannelTree& tree, int channel, int input);
// The channel tree registered in the services, when it is the channel management's.
CChannelTree* ScanTree(CProgramServices& services);
