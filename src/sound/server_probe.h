#pragma once
// Does the sound server answer right now? Qt's sink opens a stream by waiting, without a time
// limit, for the server to confirm it; a server that is stopped (or hangs) holds that wait for
// as long as it stays so, and after the client library's own 30 s reply timeout the wait never
// ends at all. Before the voice hands a tone to the sink it asks the server the cheapest question
// there is, a fresh connection, and gives up after a deadline of its own.
namespace sound {

enum class Server {
  alive,        // accepted a connection and finished its greeting in time
  unreachable,  // nothing listens, or it refused us
  stalled,      // took the connection but did not finish its greeting in time
  unknown,      // Qt does not play through PulseAudio here: nothing to ask
};

// Blocks the calling thread for at most `timeout_ms` (plus the client library's own set-up).
Server probe_server(int timeout_ms);

}  // namespace sound
