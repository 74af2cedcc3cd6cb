// The configured signer; see pdfsigning.h.
#include "reports/pdfsigning.h"

#include "data/global_library.h"
#include "data/signatureconfig.h"
#include "db/query.h"
#include "reportengine/pdfsigner.h"

namespace r13::reports {

namespace {

// The current company's name, where the signature says it was made; none when the database
// cannot tell (a signature without a location is still a signature).
QString companyName()
{
    try {
        db::Query query(data::mainConnection(), QStringLiteral("NomeEmpresa"));
        query.addLine(QStringLiteral("SELECT RAZAO_SOCIAL FROM TALVA_FIS.EMPRESA"));
        query.addLine(QStringLiteral(" WHERE CODIGO_EMPRESA = TALVA.PKG_TALVA.GET_EMPRESA"));
        query.open();
        if (query.eof())
            return QString();
        return query.fieldByName(QStringLiteral("RAZAO_SOCIAL")).value().toString().trimmed();
    } catch (const Error &) {
        return QString();
    }
}

} // namespace

std::unique_ptr<reportengine::PdfSigner> configuredPdfSigner()
{
    const std::optional<data::SignatureSettings> settings = data::signatureSettings();
    if (!settings)
        return nullptr;
    data::checkCertificateFile(settings->certificate);
    QByteArray password = data::readSignaturePassword(settings->passwordFile);
    auto signer = std::make_unique<reportengine::PdfSigner>(settings->certificate, password);
    signer->location = companyName();
    signer->visible = settings->visible;
    return signer;
}

} // namespace r13::reports
