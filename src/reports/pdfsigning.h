// The signer for the module's PDFs, as the module configuration sets it (see
// data/signatureconfig.h): every door that writes a PDF (the preview's PDF button, the headless
// export, the command line) asks here, so all of them sign alike.
#pragma once

#include <memory>

namespace r13::reportengine {
class PdfSigner;
}

namespace r13::reports {

// A signer ready to sign, or null when the configuration has no [signature] group. The
// certificate is opened and checked now, its password read and wiped at once; the location is
// the current company's name. Throws r13::Error (reportengine::SignatureError for the
// certificate) with a Portuguese message, before anything is written.
std::unique_ptr<reportengine::PdfSigner> configuredPdfSigner();

} // namespace r13::reports
