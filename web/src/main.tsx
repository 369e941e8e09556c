import './pageStart';
import { boot } from './app/boot';

boot();
