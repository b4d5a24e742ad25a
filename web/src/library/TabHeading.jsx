import React from "react";
import { Spinner } from "../components/Spinner.jsx";

export function TabHeading({ text, loading = false }) {
  return (
    <div className="index-page-block-title search-page-block-title library-tab-heading">
      <span className="library-tab-heading-text">{text}</span>
      {loading && (
        <span className="search_loader">
          <Spinner size={28} />
        </span>
      )}
    </div>
  );
}
