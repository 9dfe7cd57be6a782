/*
 * Maps an interface language number to its skin archive's file name; numbers other than 0 and 2
 * get the "_En" archive.
 */
#include "SkinArchives.h"

namespace nimbra::dialogs {

QString SkinArchiveName(int uiLanguage) {
    switch (uiLanguage) {
    case 0:
        return QStringLiteral("nimbraskinRes_Cn.zip");
    case 2:
        return QStringLiteral("nimbraskinRes_JP.zip");
    default:
        return QStringLiteral("nimbraskinRes_En.zip");
    }
}

} // namespace nimbra::dialogs
