#include "shell/pages.h"

#include "sales/invoice_screen.h"

namespace rf {

void register_all_pages() {
    register_invoice_pages();
}

} // namespace rf
