// The PIDs of the service that a play item picks from a transport-stream file.
#pragma once

#include "platform/core/Types.h"

struct PLAY_PIDS {
  WORD wPMTPID = 0;
  WORD wServiceID = 0;  // program number
  WORD wVideoPID = 0;
  WORD wH264PID = 0;
  WORD wSpare1 = 0;  // not used by the play graph
  WORD wSpare2 = 0;  // not used by the play graph
  WORD wAudioPID = 0;
};
