import React, { useEffect, useRef, useState } from "react";
import { check_for_update, download_and_install } from "../bridge/updater.js";
import { Icon } from "../components/Icon.jsx";
import { logo_data_url } from "../components/logo.js";
import { Spinner } from "../components/Spinner.jsx";
import { initial_update_steps, on_update_event, on_update_found } from "./update_steps.js";
import "./update.css";

// One check per start. Until it answers, and when there is nothing newer, the wrapped view is
// shown; once a release is found, the update screen replaces it for the rest of this run (a
// failed download leaves the screen on its last step; the next start checks again).
export function UpdateGate({ children }) {
  const [steps, setSteps] = useState(initial_update_steps);
  const started = useRef(false);

  useEffect(() => {
    if (started.current) return;
    started.current = true;
    run_update(setSteps);
  }, []);

  if (!steps.updating) return children;
  return (
    <div className="auth_container update_screen">
      <img className="logo" src={logo_data_url} alt="" />
      <div className="update_container_2">
        <div className="update_container_3">
          <Spinner color="#eee" />
          <span>{`${steps.current}...`}</span>
        </div>
        {steps.finished.map((step) => (
          <div className="update_step_done" key={step}>
            <Icon name="check" />
            <span>{step}</span>
          </div>
        ))}
      </div>
    </div>
  );
}

async function run_update(setSteps) {
  let update;
  try {
    update = await check_for_update();
  } catch (error) {
    console.log("ch", error);
    return;
  }
  if (!update) return;
  try {
    setSteps(on_update_found());
    console.log(`found update ${update.version} from ${update.date} with notes ${update.body}`);
    await download_and_install(update, (event) => {
      if (event?.event === "Started") {
        console.log(`started downloading ${event.data?.contentLength} bytes`);
      }
      setSteps((steps) => on_update_event(steps, event));
    });
  } catch (error) {
    console.log("Ошибка обновления:", error);
  }
}
