#pragma once

#include "platform/errors.h"

namespace vrbolan {

// The server's file is no longer the one the partial file began: the partial
// file is emptied and the next try fetches the new file from its start.
class FileChangedError : public NetworkError {
  public:
    FileChangedError()
        : NetworkError("Soubor se na serveru změnil, rozpracovaná část byla zahozena.") {}
};

// An answer that does not agree with what is known of the file (an error
// page, a busy front end's or a proxy's answer): a failed try, asked again
// after a wait, that leaves the partial file as it is.
class NotTheFileError : public NetworkError {
  public:
    NotTheFileError() : NetworkError("Server místo souboru poslal jinou odpověď.") {}
};

}  // namespace vrbolan
