import React, { useEffect, useState } from "react";
import { highlight_pieces } from "./settings_rules.js";

// A class without styles; swapping to it and back restarts the marks' appearance animation.
const RESTART_CLASS = "zxc";
const RESTART_MS = 10;

export function HighlightedText({ text, query, className }) {
  const [mark_class, setMarkClass] = useState(className);
  useEffect(() => {
    setMarkClass(RESTART_CLASS);
    const timer = setTimeout(() => setMarkClass(className), RESTART_MS);
    return () => clearTimeout(timer);
  }, [query, className]);

  return (
    <span className="queried">
      {highlight_pieces(text, query).map((piece, index) =>
        piece.marked ? (
          <span key={index} className={mark_class}>
            {piece.text}
          </span>
        ) : (
          <React.Fragment key={index}>{piece.text}</React.Fragment>
        ),
      )}
    </span>
  );
}
