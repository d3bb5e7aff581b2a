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
// While it is open the client stays with its server: a connection that fails or ends (the server
// restarted, or started after the program) is tried again after a pause that grows from
// kFirstRetryMs to kLongestRetryMs, short enough that a key pressed once the server is back is
// not lost to the wait (a try costs one local connection). The loss of a connection is traced
// once; the tries after it are not.
//
// Threads: GUI thread only; the socket's notifications and the retry timer arrive through the
// Qt event loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/Types.h"

class IMainFrame;
class QIODevice;
class QTimer;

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
  static constexpr int kFirstRetryMs = 500;
  static constexpr int kLongestRetryMs = 2000;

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
  // Closes the connection and ends the tries to connect again.
  virtual void Close();

  BOOL IsOpen() const { return m_bOpen; }
  BOOL IsConnected() const { return m_bConnected; }
  // A try to connect again is planned; the pause before it (-1: none); the pause before the
  // one after it.
  bool IsRetrying() const;
  int PlannedRetryPauseMs() const;
  int NextRetryPauseMs() const { return m_retryMs; }

 protected:
  virtual void OnReceive(int error);
  virtual void OnConnect(int error);
  virtual void OnClose(int error);

 private:
  void StartConnection();
  // Closes the socket, and tries again later while the client is to stay connected.
  void Drop();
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
  // The server to stay connected to (between Connect and Close), and the tries after a loss.
  bool m_bWanted = false;
  std::string m_address;
  int m_port = 0;
  bool m_bRetrying = false;
  int m_retryMs = kFirstRetryMs;
  std::unique_ptr<QTimer> m_retry;
};

class CLircIRReceiver final : public CMySocket {};
