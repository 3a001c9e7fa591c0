create table public.kh(id integer not null, ma varchar(10) not null, constraint kh_pkey primary key (ma));
create table public.ct(id integer primary key, kh_id integer, so numeric(10,2),
                       constraint ct_so_check check (so > 0),
                       constraint ct_old_unique unique (so));
create table public.x(id integer primary key, ma varchar(10) references public.kh(ma));
insert into public.kh values (1, 'A'), (2, 'B');
insert into public.ct values (1, 1, 5), (2, null, 7);
insert into public.x values (1, 'A');
