#pragma once

#include <QString>

// `text` without one trailing "/" ("a//" gives "a/").
QString withoutTrailingSlash(QString text);

// The panel's sign-up address for an invite code: `base`, "/#/register?code=" and the code encoded
// as a URI component (letters, digits and -_.!~*'() kept). inviteLink drops one trailing "/" of
// `base` first; inviteLinkOn takes a base that has lost it already as it is.
QString inviteLink(const QString& base, const QString& code);
QString inviteLinkOn(const QString& base, const QString& code);
