import React from "react";

// Stands in for a page that is not part of this build yet.
export function PagePlaceholder({ title, page }) {
  return (
    <div className="page-placeholder" data-page={page}>
      <h1>{title}</h1>
    </div>
  );
}

export const placeholder_for = (page, title) => {
  const Page = () => <PagePlaceholder page={page} title={title} />;
  Page.displayName = `Placeholder(${page})`;
  return Page;
};
