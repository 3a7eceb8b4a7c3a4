/*
 * Gathers start-up registration into one function that hands over to each feature's own register
 * call, the screens first and then the named actions.
 */
#include "shell/pages.h"

#include "reports/dashboard_screen.h"
#include "till/day_close_screen.h"
#include "till/expenses_screen.h"
#include "till/invoice_list_screen.h"
#include "parties/parties_screen.h"
#include "products/products_screen.h"
#include "reports/reports_screen.h"
#include "help/help_screen.h"
#include "sales/invoice_screen.h"
#include "security/account_windows.h"
#include "shell/settings_actions.h"

namespace rf {

void register_all_pages() {
    register_invoice_pages();
    register_products_page();
    register_parties_pages();
    register_invoice_list_page();
    register_expenses_page();
    register_day_close_page();
    register_reports_page();
    register_dashboard_page();
    register_help_page();
    // Only stores the callbacks for shop_settings and backup_nag; they look up main_window() when
    // run, so the window need not exist yet.
    register_settings_actions();
    register_account_actions();
}

} // namespace rf
