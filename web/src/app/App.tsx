export function App() {
  return <main className="vl-app">Velmora</main>;
}
