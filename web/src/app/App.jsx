import React from "react";
import { useSelector } from "react-redux";
import { AuthPage } from "../auth/AuthPage.jsx";
import { selectCurrentPage, selectFullscreen, selectUserInfo } from "../store/common_slice.js";
import { DownloadManager } from "../offline/DownloadManager.jsx";
import { UpdateGate } from "../update/UpdateGate.jsx";
import { is_absent } from "../util/shapes.js";
import { NavigationSidebar } from "./NavigationSidebar.jsx";
import { PageErrorBoundary } from "./PageErrorBoundary.jsx";
import { page_table } from "./page_table.jsx";
import { TitleBar } from "./TitleBar.jsx";
import { use_events_socket } from "./use_events_socket.js";
import { use_pages_per_user } from "./use_pages_per_user.js";
import { use_start_up } from "./use_start_up.js";
import { use_theme } from "./use_theme.js";
import { use_user_checks } from "./use_user_checks.js";

// The frame: title bar, update gate, download manager, then the sign-in page or the sidebar and
// the current page. Its start-up work, the pages' reset when the user goes, the user checks, the
// events socket and the theme run in that order.
export function App() {
  const userInfo = useSelector(selectUserInfo);
  const currentPage = useSelector(selectCurrentPage);
  const fullscreen = useSelector(selectFullscreen);

  const user_loading = use_start_up(userInfo);
  use_pages_per_user(userInfo);
  const report_to_user_check = use_user_checks(userInfo, user_loading);
  const events_socket = use_events_socket(userInfo, report_to_user_check);
  use_theme();

  const entry = page_table[currentPage] ?? page_table.index;
  const Page = entry.component;
  const page_props = entry.events ? { events_socket } : {};

  return (
    <>
      {!fullscreen && <TitleBar />}
      <UpdateGate>
        <DownloadManager />
        {is_absent(userInfo) ? (
          <AuthPage getUserInfo={user_loading.getUserInfo} />
        ) : (
          <div className="page fs">
            <NavigationSidebar />
            <PageErrorBoundary key={currentPage}>
              <React.Suspense fallback={null}>
                <Page {...page_props} />
              </React.Suspense>
            </PageErrorBoundary>
          </div>
        )}
      </UpdateGate>
    </>
  );
}
