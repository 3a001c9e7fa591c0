create table public.so (id integer not null, ngay date not null, ma text not null, v text,
                        primary key (id, ngay), unique (ma, ngay)) partition by range (ngay);
create table public.so_2024 partition of public.so for values from ('2024-01-01') to ('2025-01-01');
create table public.so_2025 partition of public.so for values from ('2025-01-01') to ('2026-01-01');
