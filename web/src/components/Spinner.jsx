import React from "react";

export function Spinner({ size = 23, color = "var(--loader-color)" }) {
  return (
    <div className="loader" style={{ width: size, height: size }}>
      <div className="loader_circle" style={{ borderColor: color }} />
    </div>
  );
}
