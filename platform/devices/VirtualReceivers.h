// The virtual receivers of the device layer (the "virtual" backend): access to the device model
// of a receiver by its receivers.ini name, for the components that feed it (remote-control keys,
// a virtual CAM) and for tests. See VirtualReceiver.h.
#pragma once

#include <memory>
#include <string>

namespace platform {

class VirtualReceiver;

// nullptr when the virtual backend is not the selected one or no receiver has the name.
std::shared_ptr<VirtualReceiver> FindVirtualReceiver(const std::string& name);

// The receiver goes away as if unplugged (see VirtualReceiver::Remove). False when unknown.
bool RemoveVirtualReceiver(const std::string& name);

// Writes the default receivers.ini (one DVB-S, one DVB-C and one DVB-T receiver on the demo
// streams) into the platform root when no receivers.ini is there; the programs call it at
// start. True when the file exists afterwards.
bool WriteDefaultReceiversIni();

// Why the root's receivers.ini cannot be used as it stands: "<path>: <first problem>"; empty
// when it reads without a problem or there is none.
std::string ReceiversIniProblem();
// Moves the root's receivers.ini aside under a name of its own (MoveAsideDamaged), writes the
// default in its place and reads the receivers again. The kept file's name in `keptAs`
// (empty when there was none). False when the default could not be put in place.
bool ReplaceReceiversIniWithDefault(std::string* keptAs);

// The default file's text, with the demo streams in `demoDir`.
std::string DefaultReceiversIni(const std::string& demoDir);

}  // namespace platform
