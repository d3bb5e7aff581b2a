// The card driver API: count, open and identify the receivers of a device family, send DiSEqC,
// switch antenna power, report recording state, read driver counters, and start the card's
// infrared receiver and Common Interface host front.
//
// Every function takes a handle from bdaapiOpen and answers with a result code of
// BdaApiTypes.h. A null handle, BDAAPI_INVALID_HANDLE and a handle that is not open (any more)
// give 3. The functions take no lock: a handle is used from one thread (the GUI thread);
// the services it starts run their own threads on the same device object.
#pragma once

#include <string>

#include "driver/BdaApiTypes.h"
#include "driver/CIHostCallbacks.h"

struct BDAAPI_RECORD;
using BDAAPI_HANDLE = BDAAPI_RECORD*;
extern const BDAAPI_HANDLE BDAAPI_INVALID_HANDLE;

uint32_t bdaapiGetDeviceCount(DEVICE_FAMILY family);
BDAAPI_HANDLE bdaapiOpen(DEVICE_FAMILY family, uint32_t index);
void bdaapiClose(BDAAPI_HANDLE handle);
// What the device layer's removal watch reports for the device (families 1 and 3); empty
// otherwise.
std::string bdaapiGetDeviceHandle(BDAAPI_HANDLE handle);

int bdaapiGetDrvVersion(BDAAPI_HANDLE handle, uint8_t* byte1, uint8_t* byte2, uint8_t* byte3,
                        uint8_t* byte4);
// The first word the driver returns goes to the first output.
int bdaapiGetMAC(BDAAPI_HANDLE handle, uint32_t* low, uint32_t* high);
// USB: vendor, w1, product, w3. PCI: vendor, subsystem vendor, device, subsystem.
int bdaapiGetDeviceIDs(BDAAPI_HANDLE handle, uint16_t* a, uint16_t* b, uint16_t* c, uint16_t* d);
int bdaapiGetUSBSpeed(BDAAPI_HANDLE handle, int32_t* speed);
int bdaapiGetHwIdx(BDAAPI_HANDLE handle, uint32_t* index);
int bdaapiGetDVBTFakeMode(BDAAPI_HANDLE handle, int32_t* flag);
int bdaapiGetDevNameAndFEType(BDAAPI_HANDLE handle, BDAAPI_DEVICE_NAMES* names);

int bdaapiSetDiSEqCMsg(BDAAPI_HANDLE handle, const uint8_t* message, uint8_t length,
                       uint8_t repeat, uint8_t burst, uint8_t polarisation);
int bdaapiSetDVBTAntPwr(BDAAPI_HANDLE handle, int32_t on);
int bdaapiSetRecordState(BDAAPI_HANDLE handle, int32_t recording);
int bdaapiGetDriverStatus(BDAAPI_HANDLE handle, int32_t* c1, int32_t* c2, int32_t* c3,
                          int32_t* c4, int32_t* c5, int32_t* c6, int32_t* c7);

int bdaapiOpenIR(BDAAPI_HANDLE handle, BDAAPI_IR_CALLBACK callback, void* userData);
int bdaapiCloseIR(BDAAPI_HANDLE handle);

// The fourteen callback pairs and the raw handler in one record (copied).
int bdaapiOpenCIEx(BDAAPI_HANDLE handle, const CIHostCallbacks* callbacks);
// As bdaapiOpenCIEx, without the raw handler.
int bdaapiOpenCI(BDAAPI_HANDLE handle, const CIHostCallbacks* callbacks);
int bdaapiCloseCI(BDAAPI_HANDLE handle);
int bdaapiStartStopDescrambling(BDAAPI_HANDLE handle, uint16_t programNumber);
int bdaapiCIEnterModuleMenu(BDAAPI_HANDLE handle, int slot);
int bdaapiCIGetSlotStatus(BDAAPI_HANDLE handle, int slot);
int bdaapiCIAnswer(BDAAPI_HANDLE handle, int slot, const char* text, int length);
int bdaapiCIMenuAnswer(BDAAPI_HANDLE handle, int slot, int choice);
int bdaapiCIConvertCharBuf(BDAAPI_HANDLE handle, char* text, int length, int* newLength);

// Cuts the text at its first 0x8A (the CR/LF control code of DVB texts): that byte becomes 0
// and *newLength its position + 1; without one *newLength is length.
void CiConvertCharBuf(char* text, int length, int* newLength);

// Diagnostics of the CI paths: "<DRV-API> Error: %s\n" and "<DRV-API> Info: %s\n" to the debug
// output whatever the trace level, within 256 bytes.
void DrvApiError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void DrvApiInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
