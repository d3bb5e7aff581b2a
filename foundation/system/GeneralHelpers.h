// The general helpers of both programs in one include (here, as it takes in the system part).
#pragma once

#include "foundation/MessageWait.h"
#include "foundation/PathHelpers.h"
#include "foundation/SaveString.h"
#include "foundation/SortStringArray.h"
#include "foundation/StartProcess.h"
#include "foundation/system/SystemInfo.h"
