#include "ui/support/list_tab_loader.h"

#include "l10n/tr.h"
#include "panel/error_text.h"

ListTabLoader::ListTabLoader(int slotCount, std::function<void()> changed, QString logTag)
    : changed_(std::move(changed))
    , logTag_(std::move(logTag))
    , generations_(slotCount, 0)
{
}

void ListTabLoader::begin(int slot)
{
    ++generations_[slot];
    ++running_;
    error_.reset();
    changed_();
}

bool ListTabLoader::end(int slot, quint64 generation, std::exception_ptr failure)
{
    --running_;
    if (generation != generations_[slot])
        return false;
    if (!failure)
        return true;
    error_ = refusalTextOr(failure, l10n::tr(u"加载失败"));
    return false;
}
