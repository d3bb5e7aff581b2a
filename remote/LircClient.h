// The client of a WinLIRC server (or of lircd, which speaks the same lines): the server sends one
// text line per decoded infrared frame, "<code> <repeat> <button> <remote>\n" (code and repeat
// count hexadecimal), and each line becomes the remote message to the main window, as a key of
// the other receivers does: wParam the repeat count (at most 255), lParam the low 32 bits of the
// code.
//
// The server is trusted with every command a key can run; the client only connects out, by
// default to the loopback address, and never listens. Its lines are outside input all the same:
// fields are read into strings bounded by the line, a line of fewer than four fields is dropped,
// and a line longer than the buffer is dropped whole.
//
// Threads: GUI thread only; the socket's notifications arrive through the Qt event loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/Types.h"

class IMainFrame;
class QIODevice;

// One server line, read.
struct LircKey {
  uint64_t code = 0;
  uint8_t repeat = 0;  // the line's count, 255 when it is larger
  std::string button;
  std::string remote;
};
// Reads one line (its '\n' may be there or not); FALSE when it has fewer than four fields or a
// number that is none.
BOOL ParseLircLine(std::string_view line, LircKey& key);

class CMySocket {
 public:
  static constexpr size_t BUFFER_SIZE = 4096;
  static constexpr int DEFAULT_PORT = 8765;

  CMySocket();
  virtual ~CMySocket();
  CMySocket(const CMySocket&) = delete;
  CMySocket& operator=(const CMySocket&) = delete;

  // Where the keys go: the main window and the id of the remote message (0: nowhere).
  void SetTarget(IMainFrame* target, UINT messageId);
  // Starts connecting, without blocking, to the server: an address starting with "/" is a Unix
  // socket, any other a TCP host (empty or "0.0.0.0": the loopback address) at the port. An open
  // connection is closed first. FALSE (traced) for a port outside 1..65535.
  BOOL Connect(const std::string& address, int port);
  virtual void Close();

  BOOL IsOpen() const { return m_bOpen; }
  BOOL IsConnected() const { return m_bConnected; }

 protected:
  virtual void OnReceive(int error);
  virtual void OnConnect(int error);
  virtual void OnClose(int error);

 private:
  void TakeLines();
  // Connects the socket's notifications to the handlers above.
  template <class Socket, class Error>
  void WireSession(Socket* socket, Error peerClosed);

  std::unique_ptr<QIODevice> m_socket;
  unsigned m_generation = 0;  // notifications of an earlier connection are ignored
  char m_buffer[BUFFER_SIZE];
  size_t m_fill = 0;
  bool m_skipping = false;  // dropping the rest of a line longer than the buffer
  IMainFrame* m_target = nullptr;
  UINT m_messageId = 0;
  BOOL m_bOpen = FALSE;
  BOOL m_bConnected = FALSE;
};

class CLircIRReceiver final : public CMySocket {};
