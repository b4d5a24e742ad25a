import React from "react";
import { useDispatch, useSelector } from "react-redux";
import { leave_fullscreen } from "../bridge/fullscreen.js";
import { selectFullscreen } from "../store/common_slice.js";
import { go_home } from "../store/navigation.js";

// Catches what a page throws while it renders, so that only the page area is lost: the title
// bar and the sidebar stay, and the user goes on from the home page. App gives each page value
// a boundary of its own, so the next page starts clean.
class Boundary extends React.Component {
  constructor(props) {
    super(props);
    this.state = { failed: false };
  }

  static getDerivedStateFromError() {
    return { failed: true };
  }

  componentDidCatch(error, info) {
    console.log("Ошибка отображения страницы:", error, info?.componentStack ?? "");
  }

  render() {
    if (!this.state.failed) return this.props.children;
    const { dispatch, fullscreen } = this.props;
    const go_on = () => {
      // The title bar is hidden in fullscreen; leave it so the frame is whole again.
      if (fullscreen) leave_fullscreen(dispatch);
      dispatch(go_home());
    };
    return (
      <div className="page_error" role="alert">
        <h1 className="page_error_title">Не удалось показать страницу</h1>
        <button type="button" className="page_error_button" onClick={go_on}>
          На главную
        </button>
      </div>
    );
  }
}

export function PageErrorBoundary({ children }) {
  const dispatch = useDispatch();
  const fullscreen = useSelector(selectFullscreen);
  return (
    <Boundary dispatch={dispatch} fullscreen={fullscreen}>
      {children}
    </Boundary>
  );
}
